// Configuration texts become path components through the process's ANSI code page. Under the
// usual single-byte code page every byte converts, so these tests run in a process of their own
// with a Japanese code page (932), where a lead byte without its second byte does not; the build
// starts them so (see tests/CMakeLists.txt) and leaves them out of the ordinary run. Other texts
// stay UTF-8 even where that code page could take them.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeWmi.h"
#include "LauncherCommon/Base/DeviceInfo.h"
#include "LauncherCommon/Base/FilesystemManager.h"
#include "LauncherCommon/Base/RegistryManager.h"
#include "LauncherCommon/Common/Log.h"
#include "ProductArea.h"
#include "RecordingLogHandler.h"

using launcher_common::AppConfig;
using namespace product_area_test;

namespace {

// "あ" in UTF-8: in code page 932 its first two bytes are one character and the last is a lead
// byte with nothing after it.
const std::string kUnconvertible = "\xE3\x81\x82";

class CodePage932Test : public ProductAreaTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), 932u) << "runs only with LC_ALL=ja_JP.UTF-8";
        ProductAreaTest::SetUp();
    }

    // A published configuration with a Company the code page cannot take.
    AppConfig unconvertibleConfig()
    {
        AppConfig config = installation_.publish(AreaConfig(company_.name()));
        config.App.Company = company_.name() + "\\" + kUnconvertible;
        records_->clear();
        return config;
    }

    // One error line of the operation, and nothing of the product below the test's Company.
    void expectFailure(const std::string& function)
    {
        ASSERT_EQ(records_->size(), 1u);
        EXPECT_EQ(records_->back().level, LogLevel::Error);
        EXPECT_EQ(records_->back().function, function);
        EXPECT_THAT(records_->back().message, testing::HasSubstr("code page"));
        EXPECT_FALSE(std::filesystem::exists(company_.roamingDir()));
        EXPECT_FALSE(KeyExists(company_.keyPath()));
    }
};

TEST_F(CodePage932Test, NarrowPathTextGoesThroughTheAnsiCodePage)
{
    EXPECT_EQ(StrictNarrowPathToWide("\x93\xFA\x96\x7B"), L"\u65E5\u672C");
    EXPECT_EQ(StrictNarrowPathToWide("a\x82"), L"");
}

TEST_F(CodePage932Test, TheDataTreeFailsOnAnUnconvertibleText)
{
    EXPECT_FALSE(launcher_common::FilesystemManager::instance().initialize(unconvertibleConfig()));
    expectFailure("launcher_common::FilesystemManager::initialize");
    EXPECT_EQ(launcher_common::FilesystemManager::instance().getDataRootDir(), L"");
}

TEST_F(CodePage932Test, TheRegistryAreaFailsOnAnUnconvertibleText)
{
    EXPECT_FALSE(launcher_common::RegistryManager::instance().initialize(unconvertibleConfig()));
    expectFailure("launcher_common::RegistryManager::initialize");
    EXPECT_EQ(launcher_common::RegistryManager::instance().getRootKey().handle(), nullptr);
}

TEST_F(CodePage932Test, TheVideoControllerNameStaysUtf8)
{
    // "日本" has a form in code page 932 (93 FA 96 7B); the record carries the UTF-8 one.
    test_support::FakeWmi wmi;
    wmi.names = {L"\u65E5\u672C"};
    EXPECT_EQ(launcher_common::GetGPUInfoForTesting(wmi.calls()), "\xE6\x97\xA5\xE6\x9C\xAC");
}

} // namespace
