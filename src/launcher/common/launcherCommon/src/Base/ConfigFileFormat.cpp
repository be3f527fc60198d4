/*
 * Fixed inputs for loading the app config: the encrypted file's name, its key text and the public
 * key the loader checks against.
 */
#include "LauncherCommon/Base/ConfigFileFormat.h"

namespace launcher_common::Details {

const std::wstring kConfigFileName = L"app.conf.dat";

const std::string kConfigAesKeyText = "Rw7mT2xq9LpZ4vKc8NbY1sHd6JfG3aUe0QiW5oXrEtM=";

const std::string kConfigPublicKeyPem =
#include "ConfigPublicKeyPem.inc"
    ;

} // namespace launcher_common::Details
