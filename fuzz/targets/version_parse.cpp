// Version::parse on any text: never fails, and the text it gives back parses to the same version.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "LauncherCommon/Common/Version.h"

using launcher_common::Version;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Version version = Version::parse(text);
    const std::string printed = version.toString();
    FUZZ_CHECK(Version::parse(printed) == version);
    FUZZ_CHECK(!(version < version));

    // The number reader on its own: digits only, never negative.
    std::istringstream in(text);
    int number = -1;
    while (ReadNextNumber(in, number)) {
        FUZZ_CHECK(number >= 0);
    }
    return 0;
}
