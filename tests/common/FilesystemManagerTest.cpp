/*
 * Tests the shared FilesystemManager instance. initialize takes a published AppConfig and builds a
 * tree of directory and file paths below a roaming data root, plus a default game directory beside
 * the launcher or application directory. kTree pairs each path below the root with its getter and
 * says whether initialize must make it a directory, and expectTree checks both against a given
 * root. The fixture publishes configs through the ProductAreaTest installation and reads the log
 * records captured during the test. Since the instance is shared, a second initialize changes
 * nothing until reset, and several tests depend on that.
 */
#include "LauncherCommon/Base/FilesystemManager.h"

#include <functional>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LauncherCommon/Common/Log.h"
#include "ProductArea.h"
#include "RecordingLogHandler.h"

using launcher_common::AppConfig;
using launcher_common::FilesystemManager;
using test_support::LogRecord;
using namespace product_area_test;
namespace fs = std::filesystem;

namespace {

// The tree below the data root in the order initialize sets it up.
struct TreeMember {
    // Relative to the data root; the empty string stands for the root itself, which Joined handles
    // apart.
    const wchar_t* belowRoot;
    // Pointer to a const getter returning a reference, invoked through .* so one loop can check
    // every entry.
    const std::wstring& (FilesystemManager::*get)() const;
    // False for the two entries initialize only names: the feapp.dat file path and the telemetry
    // log directory.
    bool created;
};

// The order matters: BlockedTreeTest treats an index as a step and expects every entry up to the
// blocked one to hold its path and every later one to be empty.
const TreeMember kTree[] = {
    {L"", &FilesystemManager::getDataRootDir, true},
    {L"logs", &FilesystemManager::getLogsDir, true},
    {L"cache", &FilesystemManager::getCacheDir, true},
    {L"crash", &FilesystemManager::getCrashDir, true},
    {L"data", &FilesystemManager::getDataDir, true},
    {L"fedata", &FilesystemManager::getFeDataDir, true},
    {L"fepak", &FilesystemManager::getFePakDir, true},
    {L"fepak\\feapp.dat", &FilesystemManager::getFeAppDatPath, false},
    {L"modules", &FilesystemManager::getModulesDir, true},
    {L"modules\\orrelux\\Log", &FilesystemManager::getTelemetryLogDir, false},
};

// Joining an empty component with / would append a trailing separator ("root" / "" is "root\"), so
// the root is returned as is.
std::wstring Joined(const fs::path& root, const wchar_t* belowRoot)
{
    return *belowRoot ? (root / belowRoot).wstring() : root.wstring();
}

class FilesystemManagerTest : public ProductAreaTest {
protected:
    // One instance per process, so paths set by an earlier initialize in the same test stay
    // visible.
    FilesystemManager& manager() { return FilesystemManager::instance(); }
    // With no arguments this publishes the production, non-standalone config whose data root is
    // dataRoot().
    const AppConfig& publish(const char* clientEnv = "production", bool standalone = false)
    {
        return installation_.publish(AreaConfig(company_.name(), clientEnv, standalone));
    }
    // Data root for the default config; other configs add an environment level or change the last
    // component.
    fs::path dataRoot() const { return company_.roamingDir() / L"ZEV\\1_1"; }

    // Every member of the tree is its path below `root`, and exactly the directories exist.
    void expectTree(const fs::path& root)
    {
        for (const TreeMember& member : kTree) {
            const std::wstring path = Joined(root, member.belowRoot);
            EXPECT_EQ((manager().*member.get)(), path);
            // is_directory is false both for an absent path and for a file, so a false entry only
            // requires that no directory stands there.
            EXPECT_EQ(fs::is_directory(path), member.created) << WideToUtf8(path);
        }
    }

    // Messages in the order they were logged, so ElementsAre can match the exact sequence.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> messages;
        for (const LogRecord& record : *records_) {
            messages.push_back(record.message);
        }
        return messages;
    }
};

// Runs once for each entry of kAreaCases, which gives the environment, the standalone flag and the
// expected path below the company's roaming folder.
class DataRootTest : public FilesystemManagerTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(DataRootTest, BuildsAndCreatesTheTreeBelowTheRoamingFolder)
{
    const AreaCase& c = GetParam();
    ASSERT_TRUE(manager().initialize(publish(c.clientEnv, c.standalone)));
    expectTree(company_.roamingDir() / c.belowCompany);
    // A successful initialize logs nothing.
    EXPECT_TRUE(records_->empty());
}

INSTANTIATE_TEST_SUITE_P(Configurations, DataRootTest, testing::ValuesIn(kAreaCases),
                         test_support::CaseName<AreaCase>);

// With SubChannel "3" the game directory moves from launcherDir\games to appDir\games and the data
// root ends in 1_3 instead of 1_1.
TEST_F(FilesystemManagerTest, TheDefaultGameDirectoryFollowsTheSpecialChannel)
{
    ASSERT_TRUE(manager().initialize(publish()));
    EXPECT_EQ(manager().getDefaultGameDir(), (installation_.launcherDir / "games").wstring());
    EXPECT_TRUE(fs::is_directory(installation_.launcherDir / "games"));

    nlohmann::json special = AreaConfig(company_.name());
    special["App"]["SubChannel"] = "3";
    // Without reset the second initialize would keep the first run's paths.
    manager().reset();
    ASSERT_TRUE(manager().initialize(installation_.publish(special)));
    EXPECT_EQ(manager().getDefaultGameDir(), (installation_.appDir / "games").wstring());
    EXPECT_TRUE(fs::is_directory(installation_.appDir / "games"));
    expectTree(company_.roamingDir() / L"ZEV\\1_3");
}

// A plain file named games blocks the game directory, yet initialize still returns true and builds
// the data tree.
TEST_F(FilesystemManagerTest, ADefaultGameDirectoryThatCannotBeMadeOnlyWarns)
{
    test_support::WriteFileBytes(installation_.launcherDir / "games", "in the way");
    ASSERT_TRUE(manager().initialize(publish()));
    const std::string games = WideToUtf8((installation_.launcherDir / "games").wstring());
    // Two lines in order: createDirectory's own error, then the warning from initialize.
    EXPECT_THAT(lines(), testing::ElementsAre("Failed to create directory:" + games,
                                              "Failed to create default game directory"));
    EXPECT_EQ(records_->back().level, LogLevel::Warn);
    EXPECT_EQ(records_->back().function, "launcher_common::FilesystemManager::initialize");
    EXPECT_EQ(records_->back().fileName, "FilesystemManager.cpp");
    expectTree(dataRoot());
}

// After a successful initialize, a later one with another environment returns true without
// recomputing paths or recreating the deleted folders.
TEST_F(FilesystemManagerTest, ASecondInitializeTouchesNothingUntilReset)
{
    ASSERT_TRUE(manager().initialize(publish()));
    company_.remove();

    // Another environment now, but nothing is recomputed or created again.
    EXPECT_TRUE(manager().initialize(publish("beta")));
    EXPECT_EQ(manager().getDataRootDir(), dataRoot().wstring());
    EXPECT_FALSE(fs::exists(company_.roamingDir()));

    manager().reset();
    // reset allows recomputation but leaves the old values readable until the next initialize.
    EXPECT_EQ(manager().getDataRootDir(), dataRoot().wstring()) << "reset keeps the paths";
    // The model holds the config published last, the beta one, so the tree gains a beta level.
    ASSERT_TRUE(manager().initialize(AppConfig(launcher_common::AppConfigManager::getModel())));
    expectTree(company_.roamingDir() / L"ZEV\\beta\\1_1");
}

// Standalone with an empty PrimaryGame fails before any directory is made or any path is set.
TEST_F(FilesystemManagerTest, StandaloneWithoutPrimaryGameCreatesNothing)
{
    AppConfig config = publish();
    config.App.Standalone = true;
    config.App.PrimaryGame.clear();

    EXPECT_FALSE(manager().initialize(config));
    EXPECT_THAT(lines(), testing::ElementsAre("Failed to initialize filesystem: invalid primary game biz"));
    EXPECT_EQ(records_->back().level, LogLevel::Error);
    EXPECT_FALSE(fs::exists(installation_.launcherDir / "games"));
    EXPECT_FALSE(fs::exists(company_.roamingDir()));
    EXPECT_EQ(manager().getDataRootDir(), L"");
}

// A plain file stands where one of the tree's directories must go.
class BlockedTreeTest : public FilesystemManagerTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(BlockedTreeTest, StopsAtTheBlockedDirectoryKeepingThePathsSetSoFar)
{
    const std::size_t blocked = GetParam();
    const std::wstring blockedPath = Joined(dataRoot(), kTree[blocked].belowRoot);
    // The parent must exist before the blocking file can be written; for index 8, "modules", that
    // parent is the data root.
    fs::create_directories(fs::path(blockedPath).parent_path());
    test_support::WriteFileBytes(blockedPath, "in the way");

    const AppConfig& config = publish();
    EXPECT_FALSE(manager().initialize(config));
    EXPECT_THAT(lines(), testing::ElementsAre("Failed to create directory:" + WideToUtf8(blockedPath)));
    EXPECT_EQ(records_->back().function, "launcher_common::FilesystemManager::createDirectory");
    EXPECT_EQ(records_->back().level, LogLevel::Error);
    for (std::size_t i = 0; i < std::size(kTree); ++i) {
        const std::wstring path = Joined(dataRoot(), kTree[i].belowRoot);
        // Each path is set before its directory is attempted. With blocked = 3 (crash), root,
        // logs, cache and crash hold paths, and data through the telemetry log directory are
        // empty.
        EXPECT_EQ((manager().*kTree[i].get)(), i <= blocked ? path : L"") << i;
        if (i > blocked) {
            EXPECT_FALSE(fs::exists(path)) << WideToUtf8(path);
        }
    }

    // The run did not count: once the file is gone the next initialize builds the tree.
    fs::remove(blockedPath);
    records_->clear();
    // The failed run left the manager uninitialized, so the same config builds the whole tree
    // again without reset.
    EXPECT_TRUE(manager().initialize(config));
    expectTree(dataRoot());
}

std::string PrintBlocked(const testing::TestParamInfo<std::size_t>& info)
{
    const std::wstring below = kTree[info.param].belowRoot;
    // gtest needs a non-empty name, so the root entry, whose relative path is empty, is named
    // dataRoot.
    return below.empty() ? "dataRoot" : WideToUtf8(below);
}

// Indices 7 and 9 are left out: kTree marks them as not created, so a file there blocks no step.
INSTANTIATE_TEST_SUITE_P(Steps, BlockedTreeTest, testing::Values(0, 1, 2, 3, 4, 5, 6, 8), PrintBlocked);

// createDirectory makes all missing parents, returns true for a directory that already exists, and
// fails with one log line on a file or on a path below a file.
TEST_F(FilesystemManagerTest, CreateDirectoryMakesMissingParentsAndRefusesAFile)
{
    const test_support::TempDir dir;
    const std::wstring deep = (dir / L"a\\b\\c").wstring();
    EXPECT_TRUE(manager().createDirectory(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(manager().createDirectory(deep)) << "an existing directory counts as created";
    EXPECT_TRUE(records_->empty());

    test_support::WriteFileBytes(dir / "file", "x");
    for (const std::wstring& path : {(dir / "file").wstring(), (dir / L"file\\below").wstring()}) {
        records_->clear();
        EXPECT_FALSE(manager().createDirectory(path));
        EXPECT_THAT(lines(), testing::ElementsAre("Failed to create directory:" + WideToUtf8(path)));
    }
}

// checkPath accepts any existing path, directory or file, and logs nothing; for an absent path it
// logs the given message after the path.
TEST_F(FilesystemManagerTest, CheckPathReportsAnAbsentPathWithTheMessage)
{
    const test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "file", "x");
    EXPECT_TRUE(manager().checkPath(dir.path().wstring(), "unused"));
    EXPECT_TRUE(manager().checkPath((dir / "file").wstring(), "unused"));
    EXPECT_TRUE(records_->empty());

    const std::wstring absent = (dir / L"absent").wstring();
    EXPECT_FALSE(manager().checkPath(absent, "no such thing"));
    EXPECT_THAT(lines(), testing::ElementsAre("Failed to initialize filesystem:" + WideToUtf8(absent) +
                                              ", err msg: no such thing"));
    EXPECT_EQ(records_->back().function, "launcher_common::FilesystemManager::checkPath");
}

// An injected status function fails with permission_denied. Both methods treat it as a failed
// creation: they return false, log the create-directory line without throwing, and make nothing.
TEST_F(FilesystemManagerTest, AStatusQueryFailingForAnotherReasonThanAbsenceIsAFailedCreation)
{
    const test_support::TempDir dir;
    const std::wstring path = (dir / L"denied\\below").wstring();
    // What the query answers when a parent refuses access, say.
    const FilesystemManager::StatusFunction denied = [](const fs::path&, std::error_code& error) {
        error = std::make_error_code(std::errc::permission_denied);
        // file_type::none with an error, unlike not_found, means the status is unknown rather than
        // absent.
        return fs::file_status(fs::file_type::none);
    };
    const struct {
        const char* function;
        std::function<bool()> call;
    } cases[] = {
        {"launcher_common::FilesystemManager::createDirectory",
         [&] { return manager().createDirectory(path, denied); }},
        {"launcher_common::FilesystemManager::checkPath",
         [&] { return manager().checkPath(path, "unused", denied); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        records_->clear();
        bool result = true;
        // result starts true, so only a returned false passes the next check.
        EXPECT_NO_THROW(result = c.call());
        EXPECT_FALSE(result);
        EXPECT_THAT(lines(), testing::ElementsAre("Failed to create directory:" + WideToUtf8(path)));
        EXPECT_EQ(records_->back().function, c.function);
        EXPECT_EQ(records_->back().level, LogLevel::Error);
    }
    EXPECT_FALSE(fs::exists(dir / L"denied")) << "nothing is made where the status is unknown";
}

// Static getters derived from the published installation: launcher.exe and config.ini sit in
// launcherDir, the parent of the version directory, and feapp.dat under the version directory's
// resources.
TEST_F(FilesystemManagerTest, LauncherPathsLieBesideTheVersionDirectory)
{
    publish();
    const fs::path& launcherDir = installation_.launcherDir.path();
    EXPECT_EQ(FilesystemManager::getLauncherDir(), launcherDir.wstring());
    EXPECT_EQ(FilesystemManager::getLauncherExePath(), (launcherDir / "launcher.exe").wstring());
    EXPECT_EQ(FilesystemManager::getConfigIniPath(), (launcherDir / "config.ini").wstring());
    EXPECT_EQ(FilesystemManager::getResourcesFeAppDatPath(),
              (installation_.appDir / L"resources\\feapp.dat").wstring());
    EXPECT_EQ(FilesystemManager::getModuleFilePath(), GetModulePath());
}

TEST_F(FilesystemManagerTest, AnApplicationDirectoryWithATrailingSeparatorIsItsOwnParent)
{
    // The version directory given as "...\1.2.3.4\": its last component is the empty one.
    const std::wstring appDir = installation_.appDir.wstring() + L"\\";
    fs::create_directories(appDir);
    test_support::PublishConfig(appDir, AreaConfig(company_.name()));
    EXPECT_EQ(FilesystemManager::getLauncherDir(), installation_.appDir.wstring());
    EXPECT_EQ(FilesystemManager::getConfigIniPath(), (installation_.appDir / "config.ini").wstring());
}

} // namespace
