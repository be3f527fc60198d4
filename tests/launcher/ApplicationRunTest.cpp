// The start-up after the launcher found its own path and version, driven in this process with an
// application whose init fails, against a staged installation with the recording ZEV.exe.
#include "startup/ApplicationRun.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/StringUtils.h"
#include "RecordingLogHandler.h"
#include "StagedLauncher.h"

namespace {

// An application whose init fails in the way the test says, and which notes what it was asked.
class FailingApplication : public launcher_common::ApplicationBase {
public:
    explicit FailingApplication(bool throws) : throws_(throws) {}

    bool init(const std::string& singletonKey, const std::string& appDirUtf8) override
    {
        initArguments = singletonKey + "|" + appDirUtf8;
        if (throws_) {
            throw std::runtime_error("no configuration today");
        }
        return false;
    }
    void uninit() override { uninitCalled = true; }

    std::string initArguments;
    bool uninitCalled = false;

private:
    bool throws_;
};

using ApplicationRunTest = test_support::StagedLauncherTest;

// Whatever init did, the user still gets the main client with the argument tail, exit code 0, and
// the application is taken down; an exception leaves one line saying what stopped init.
TEST_F(ApplicationRunTest, InitThatFailsOrThrowsStillStartsTheMainClient)
{
    const struct {
        const char* name;
        bool throws;
        std::vector<std::string> lines;
    } cases[] = {
        {"init false", false, {}},
        {"init throws", true, {"Initialisation stopped by an exception: no configuration today"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvent(done_.get());
        std::filesystem::remove(recordPath_);
        FailingApplication application(c.throws);
        const auto records = test_support::RecordLogs();

        EXPECT_EQ(RunApplication(application, launcherPath(), L"" LAUNCHER_PRODUCT_VERSION, L"--from test"), 0);

        EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(L"--from test"));
        EXPECT_EQ(application.initArguments, "|" + WideToUtf8(appDir_.wstring()));
        EXPECT_TRUE(application.uninitCalled);
        std::vector<std::string> errors;
        for (const test_support::LogRecord& record : *records) {
            if (record.level >= 4) {
                errors.push_back(record.message);
            }
        }
        EXPECT_EQ(errors, c.lines);
    }
}

} // namespace
