/*
 * Loads the app configuration once at start and keeps it in one process-wide model that every
 * static accessor here reads. initialize reads and decrypts the config file from the application
 * directory, parses it as JSON and checks the required fields. Only a model that passes all of
 * this replaces the published one, so any failure leaves the defaults in place.
 * syncConfigIniValues and loadRegistryValues then lay config.ini and registry values over that
 * model. The predicates and name builders read whatever the model holds when they are called, so
 * they belong after those steps.
 */
#include "LauncherCommon/Base/AppConfigManager.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Base/ConfigFileLoader.h"
#include "LauncherCommon/Common/IniFile.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/WinRegistry.h"

namespace launcher_common {

namespace {

// Built by the static initialisers, so the defaults are in place before the entry point runs.
AppConfig PublishedModel;

// Only whether this variable is set and non-empty counts; its value is never read.
constexpr const char* kEnvironmentFlagVariable = "pz3kq8vn0dwa7ty2mh6rc4bl1xs9ufeg";

// A config.ini key in the section named by the product, paired with the model member that the key
// fills or, when the key is missing or empty, supplies.
struct IniPair {
    const char* key;
    std::string AppSection::*field;
};

// config.ini keys in the order they are reconciled.
constexpr IniPair kIniPairs[] = {
    {"channel", &AppSection::Channel},
    {"sub_channel", &AppSection::SubChannel},
    {"cps", &AppSection::CPS},
    {"primary_game", &AppSection::PrimaryGame},
};

struct RequiredField {
    std::string AppSection::*field;
    const char* name;
    bool onlyWhenStandalone;
};

// These fields must be non-empty after parsing. A field with onlyWhenStandalone is checked only
// when App.Standalone is true, so PrimaryGame may stay empty for a launcher that is not
// standalone.
constexpr RequiredField kRequiredFields[] = {
    {&AppSection::Region, "model.App.Region", false},
    {&AppSection::Language, "model.App.Language", false},
    {&AppSection::Company, "model.App.Company", false},
    {&AppSection::Product, "model.App.Product", false},
    {&AppSection::Channel, "model.App.Channel", false},
    {&AppSection::SubChannel, "model.App.SubChannel", false},
    {&AppSection::LauncherId, "model.App.LauncherId", false},
    {&AppSection::PrimaryGame, "model.App.PrimaryGame", true},
    {&AppSection::WebApiBaseUrl, "model.App.WebApiBaseUrl", false},
};

bool EnvironmentFlagSet()
{
    const char* value = std::getenv(kEnvironmentFlagVariable);
    return value != nullptr && *value != '\0';
}

} // namespace

// Returns false and leaves the published model untouched on every failure path, and reaching the
// JSON step needs a non-empty decrypted buffer.
bool AppConfigManager::initialize(const std::string& appDirUtf8)
{
    try {
        const std::wstring& appDir = GetApplicationDirectory(appDirUtf8);
        if (appDir.empty()) {
            // Without a directory the file name alone would be looked up in the current directory.
            LOG_ERROR << "No application directory for app config data";
            return false;
        }
        std::vector<std::uint8_t> plaintext;
        if (!Details::ConfigFileLoader::LoadConfig(plaintext,
                                                   std::filesystem::path(appDir) / Details::kConfigFileName)) {
            LOG_ERROR << "Failed to parse app config data";
            return false;
        }
        try {
            // Exceptions off and strict: malformed or trailing text becomes the discarded value,
            // which maps to all defaults and fails validation.
            const nlohmann::json parsed =
                nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false, false);
            // Parsed into a fresh model so that a half-filled or invalid result never reaches the
            // published one.
            AppConfig model{};
            from_json(parsed, model);
            if (!validateModel(model)) {
                LOG_ERROR << "Invalid app config data";
                return false;
            }
            PublishedModel = std::move(model);
            // Set after the move and taken from the process environment, so whatever the file
            // holds for this flag is overwritten.
            PublishedModel.App.EnvironmentFlag = EnvironmentFlagSet();
            return true;
        } catch (const nlohmann::json::exception& error) {
            LOG_ERROR << "Invalid app config data:" << error.what();
            return false;
        }
    } catch (const std::exception& error) {
        // Exhausted memory, mostly: the run goes on without a configuration.
        LOG_ERROR << "Failed to load app config data, error:" << error.what();
        return false;
    }
}

// Stops at the first empty required field. Then drops one trailing slash from WebApiBaseUrl:
// "base/" becomes "base", while "base//" keeps one slash. The url is non-empty here because it is
// itself a required field.
bool AppConfigManager::validateModel(AppConfig& model)
{
    for (const RequiredField& required : kRequiredFields) {
        if (required.onlyWhenStandalone && !model.App.Standalone) {
            continue;
        }
        if ((model.App.*required.field).empty()) {
            LOG_ERROR << "Missing or invalid app config field:" << required.name;
            return false;
        }
    }
    std::string& url = model.App.WebApiBaseUrl;
    if (url.back() == '/') {
        url.pop_back();
    }
    return true;
}

// Skipped entirely for channel 1, sub-channel 3. Otherwise a non-empty ini value wins over the
// model, and a missing or empty one is written back from the model. The file is saved only when at
// least one key was written.
void AppConfigManager::syncConfigIniValues(const std::wstring& configIniPath)
{
    if (isChannel1SubChannel3()) {
        return;
    }
    IniFile ini(configIniPath);
    AppSection& app = PublishedModel.App;
    bool changed = false;
    for (const IniPair& pair : kIniPairs) {
        std::string value = ini.getValue(app.Product, pair.key);
        if (!value.empty()) {
            app.*pair.field = std::move(value);
        } else {
            ini.setValue(app.Product, pair.key, app.*pair.field);
            changed = true;
        }
    }
    if (changed && !ini.save()) {
        LOG_ERROR << "Failed to update config.ini file";
    }
}

// The query status is only logged. A single trailing underscore is dropped, so "abc_" becomes
// "abc" and "abc__" becomes "abc_".
void AppConfigManager::loadRegistryValues(WinRegistry& rootKey)
{
    std::string& uapc = PublishedModel.App.UAPC;
    const LSTATUS status = rootKey.queryStringValue("uapc", uapc);
    if (!uapc.empty() && uapc.back() == '_') {
        uapc.pop_back();
    }
    LOG_INFO << "Read UAPC from registry result:" << status << ", value:" << uapc;
}

const AppConfig& AppConfigManager::getModel()
{
    return PublishedModel;
}

bool AppConfigManager::isProduction()
{
    return PublishedModel.App.ClientEnv == "production";
}

bool AppConfigManager::isPre()
{
    return PublishedModel.App.ClientEnv == "pre";
}

bool AppConfigManager::isBeta()
{
    return PublishedModel.App.ClientEnv == "beta";
}

bool AppConfigManager::isGlobal()
{
    return PublishedModel.App.Region == "global";
}

bool AppConfigManager::isChannel1SubChannel3()
{
    return PublishedModel.App.Channel == "1" && PublishedModel.App.SubChannel == "3";
}

// Composed on the first call and cached for the whole process, so later changes to the model do
// not reach it; call it only once the model is final.
const std::string& AppConfigManager::buildSingletonName()
{
    static const std::string prefix = "ZEV-44a769b2-e317-4166-8896-325fbd1e0741";
    static std::string name;
    if (name.empty()) {
        name = composeName(prefix);
    }
    return name;
}

// Example: prefix P, region "cn", channel "1", sub-channel "2", not standalone, ClientEnv "beta"
// gives "P-cn-1-2-beta". Standalone inserts "-PrimaryGame-LauncherId" before the environment part,
// and production adds no environment part at all.
std::string AppConfigManager::composeName(const std::string& prefix)
{
    const AppSection& app = PublishedModel.App;
    std::string name = prefix + "-" + app.Region + "-" + app.Channel + "-" + app.SubChannel;
    if (app.Standalone) {
        name += "-" + app.PrimaryGame + "-" + app.LauncherId;
    }
    if (!isProduction()) {
        name += "-" + app.ClientEnv;
    }
    return name;
}

} // namespace launcher_common
