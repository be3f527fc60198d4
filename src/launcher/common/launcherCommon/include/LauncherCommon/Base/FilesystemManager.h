#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "LauncherCommon/Base/AppConfig.h"
#include "LauncherCommon/Common/FileStatus.h"

namespace launcher_common {

// The per-user data tree under the roaming application-data folder, and cached paths of the
// launcher and application directories. Main thread only; no operation throws.
class FilesystemManager {
public:
    static FilesystemManager& instance();

    // std::filesystem::status, the query of every real run.
    static std::filesystem::file_status QueryStatus(const std::filesystem::path& path, std::error_code& error);

    // Builds roaming\Company\Product[\ClientEnv][\standalone]\Channel_SubChannel
    // [\PrimaryGame\LauncherId] (ClientEnv left out in the production and pre environments of the
    // published model) and creates it with logs, cache, crash, data, fedata, fepak and modules,
    // after the default game directory, whose failure only warns. Stops at the first directory
    // that cannot be created: false, with the paths set up to that one kept. True at once after a
    // complete run until reset.
    bool initialize(const AppConfig& config);
    // Lets the next initialize rebuild everything; the paths stay until then.
    void reset() { initialized_ = false; }

    using StatusFunction = launcher_common::StatusFunction;

    // True when the directory exists or was created with its missing parents; else one error
    // line and false, also when its status cannot be queried.
    bool createDirectory(const std::wstring& directory, const StatusFunction& queryStatus = QueryStatus) const;
    // True when the path exists; false with one error line carrying `message` when it is absent,
    // and with the line of a directory that cannot be made when its status cannot be queried.
    bool checkPath(const std::wstring& path, const std::string& message,
                   const StatusFunction& queryStatus = QueryStatus) const;

    const std::wstring& getDefaultGameDir() const { return defaultGameDir_; }
    const std::wstring& getDataRootDir() const { return dataRootDir_; }
    const std::wstring& getLogsDir() const { return logsDir_; }
    const std::wstring& getCacheDir() const { return cacheDir_; }
    const std::wstring& getCrashDir() const { return crashDir_; }
    const std::wstring& getDataDir() const { return dataDir_; }
    const std::wstring& getFeDataDir() const { return feDataDir_; }
    const std::wstring& getFePakDir() const { return fePakDir_; }
    const std::wstring& getFeAppDatPath() const { return feAppDatPath_; }
    const std::wstring& getModulesDir() const { return modulesDir_; }
    const std::wstring& getTelemetryLogDir() const { return telemetryLogDir_; }

    // Computed on first use from the application directory, which must be fixed by then.
    // The parent of the application directory.
    static const std::wstring& getLauncherDir();
    static std::wstring getLauncherExePath();
    static std::wstring getConfigIniPath();
    // application directory\resources\feapp.dat
    static const std::wstring& getResourcesFeAppDatPath();
    static const std::wstring& getModuleFilePath();

private:
    FilesystemManager() = default;
    FilesystemManager(const FilesystemManager&) = delete;
    FilesystemManager& operator=(const FilesystemManager&) = delete;

    bool initialized_ = false;
    std::wstring defaultGameDir_;
    std::wstring dataRootDir_;
    std::wstring logsDir_;
    std::wstring cacheDir_;
    std::wstring crashDir_;
    std::wstring dataDir_;
    std::wstring feDataDir_;
    std::wstring fePakDir_;
    std::wstring feAppDatPath_;
    std::wstring modulesDir_;
    std::wstring telemetryLogDir_;
};

} // namespace launcher_common
