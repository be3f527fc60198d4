// The configuration mapping on any text, parsed as the manager parses the decrypted file: the
// mapping never throws, and the members that have no key keep their defaults.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "LauncherCommon/Base/AppConfigManager.h"

using launcher_common::AppConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exceptions off and strict, as the manager parses: bad text gives the discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(data, data + size, nullptr, false, false);

    AppConfig model{};
    model.App.UAPC = "kept";
    launcher_common::from_json(parsed, model);
    const AppConfig defaults;
    FUZZ_CHECK(model.App.Product == defaults.App.Product);
    FUZZ_CHECK(model.App.UAPC.empty());
    FUZZ_CHECK(!model.App.EnvironmentFlag);
    if (!parsed.is_object()) {
        FUZZ_CHECK(model._meta_ver.empty() && model.App.Region.empty() && model.Launcher.LoginMode == 0);
    }

    // The library's own entry point finds the same mapping.
    const AppConfig viaGet = parsed.get<AppConfig>();
    FUZZ_CHECK(viaGet.App.Region == model.App.Region && viaGet.Launcher.LoginMode == model.Launcher.LoginMode &&
               viaGet.App.ThirdPartyLogin == model.App.ThirdPartyLogin && viaGet.Epic.EnablePay == model.Epic.EnablePay);
    return 0;
}
