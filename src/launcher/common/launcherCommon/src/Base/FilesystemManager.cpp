/*
 * Lays out and creates the launcher's directories. A games folder goes beside the launcher or the
 * application, and a per-product tree goes under the roaming application data folder, holding
 * logs, cache, crash, data, fedata, fepak and modules. initialize fills the directory members and
 * marks success once. The launcher, executable, config and resource path getters compute their
 * values lazily and keep them in function-level statics. createDirectory and checkPath take a
 * status function, so the filesystem query can be replaced.
 */
#include "LauncherCommon/Base/FilesystemManager.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ProductAreaPath.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"

namespace launcher_common {

namespace {

constexpr const wchar_t* kGames = L"games";
constexpr const wchar_t* kFeAppDat = L"feapp.dat";
constexpr const wchar_t* kModules = L"modules";
constexpr const wchar_t* kLauncherExe = L"launcher.exe";
constexpr const wchar_t* kConfigIni = L"config.ini";
constexpr const wchar_t* kResources = L"resources";

struct DataSubdirectory {
    // Pointer to the member that receives the directory, so one loop fills all six.
    std::wstring FilesystemManager::*member;
    const wchar_t* name;
};

// Fills a path cache on first use; an empty answer is computed again next time.
template <typename Compute>
const std::wstring& CacheOnce(std::wstring& cache, Compute compute)
{
    if (cache.empty()) {
        cache = compute();
    }
    return cache;
}

} // namespace

FilesystemManager& FilesystemManager::instance()
{
    static FilesystemManager manager;
    return manager;
}

// Returns true at once after a success. A failed run keeps the members it had already set, and
// initialize can be run again.
bool FilesystemManager::initialize(const AppConfig& config)
{
    // Created in this order after the data root; the first that fails ends initialize.
    static constexpr DataSubdirectory kSubdirectories[] = {
        {&FilesystemManager::logsDir_, L"logs"},     {&FilesystemManager::cacheDir_, L"cache"},
        {&FilesystemManager::crashDir_, L"crash"},   {&FilesystemManager::dataDir_, L"data"},
        {&FilesystemManager::feDataDir_, L"fedata"}, {&FilesystemManager::fePakDir_, L"fepak"},
    };

    if (initialized_) {
        return true;
    }
    const AppSection& app = config.App;
    if (app.Standalone && app.PrimaryGame.empty()) {
        LOG_ERROR << "Failed to initialize filesystem: invalid primary game biz";
        return false;
    }

    // When isChannel1SubChannel3 holds, games go under the application directory; otherwise they
    // go under the launcher directory, its parent.
    const std::filesystem::path gameBase =
        AppConfigManager::isChannel1SubChannel3() ? GetApplicationDirectory() : getLauncherDir();
    defaultGameDir_ = (gameBase / kGames).wstring();
    // A games folder that cannot be made only warns; success is decided by the data tree below.
    if (!createDirectory(defaultGameDir_)) {
        LOG_WARN << "Failed to create default game directory";
    }

    const std::wstring& roaming = GetRoamingAppDataDirectory();
    if (roaming.empty()) {
        // Without it the tree would land below whatever the working directory is.
        LOG_ERROR << "Failed to initialize filesystem: no roaming application data folder";
        return false;
    }
    const std::optional<std::filesystem::path> root = Details::ProductAreaPath(roaming, app);
    if (!root) {
        LOG_ERROR << "Failed to initialize filesystem: a configuration text has no form in the process code page";
        return false;
    }
    dataRootDir_ = root->wstring();
    if (!createDirectory(dataRootDir_)) {
        return false;
    }
    for (const DataSubdirectory& subdirectory : kSubdirectories) {
        this->*subdirectory.member = (*root / subdirectory.name).wstring();
        if (!createDirectory(this->*subdirectory.member)) {
            return false;
        }
    }
    // Set after the loop because it needs fePakDir_. Only the path is recorded; the file is not
    // created.
    feAppDatPath_ = (std::filesystem::path(fePakDir_) / kFeAppDat).wstring();
    modulesDir_ = (*root / kModules).wstring();
    if (!createDirectory(modulesDir_)) {
        return false;
    }
    // Only the path is recorded; this folder is not created here.
    telemetryLogDir_ = (std::filesystem::path(modulesDir_) / L"orrelux" / L"Log").wstring();
    initialized_ = true;
    return true;
}

std::filesystem::file_status FilesystemManager::QueryStatus(const std::filesystem::path& path, std::error_code& error)
{
    return std::filesystem::status(path, error);
}

bool FilesystemManager::createDirectory(const std::wstring& directory, const StatusFunction& queryStatus) const
{
    std::error_code error;
    const std::filesystem::file_status status = queryStatus(directory, error);
    if (std::filesystem::is_directory(status)) {
        return true;
    }
    // A query that fails for another reason than absence (access denied on a parent, say) counts
    // as a failed creation, like one that finds a file in the way.
    if (status.type() != std::filesystem::file_type::none && std::filesystem::create_directories(directory, error)) {
        return true;
    }
    LOG_ERROR << "Failed to create directory:" << directory;
    return false;
}

bool FilesystemManager::checkPath(const std::wstring& path, const std::string& message,
                                  const StatusFunction& queryStatus) const
{
    std::error_code error;
    const std::filesystem::file_status status = queryStatus(path, error);
    // Any existing entry passes, whether file or directory.
    if (std::filesystem::exists(status)) {
        return true;
    }
    if (status.type() == std::filesystem::file_type::none) {
        // Not absent but unreadable: reported as a directory that cannot be made.
        LOG_ERROR << "Failed to create directory:" << path;
    } else {
        LOG_ERROR << "Failed to initialize filesystem:" << path << ", err msg: " << message;
    }
    return false;
}

// Parent of the application directory; for example, an application in X:\L\bin gives X:\L.
const std::wstring& FilesystemManager::getLauncherDir()
{
    static std::wstring launcherDir;
    return CacheOnce(launcherDir,
                     [] { return std::filesystem::path(GetApplicationDirectory()).parent_path().wstring(); });
}

// launcher.exe and config.ini sit in the launcher directory, while resources\feapp.dat sits in the
// application directory.
std::wstring FilesystemManager::getLauncherExePath()
{
    static std::wstring launcherExePath;
    return CacheOnce(launcherExePath,
                     [] { return (std::filesystem::path(getLauncherDir()) / kLauncherExe).wstring(); });
}

std::wstring FilesystemManager::getConfigIniPath()
{
    static std::wstring configIniPath;
    return CacheOnce(configIniPath, [] { return (std::filesystem::path(getLauncherDir()) / kConfigIni).wstring(); });
}

const std::wstring& FilesystemManager::getResourcesFeAppDatPath()
{
    static std::wstring resourcesFeAppDatPath;
    return CacheOnce(resourcesFeAppDatPath, [] {
        return (std::filesystem::path(GetApplicationDirectory()) / kResources / kFeAppDat).wstring();
    });
}

// Unlike the getters above, this passes GetModulePath's result through with no cache of its own.
const std::wstring& FilesystemManager::getModuleFilePath()
{
    return GetModulePath();
}

} // namespace launcher_common
