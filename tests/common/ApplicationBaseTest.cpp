#include "LauncherCommon/Base/ApplicationBase.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/CommandLine.h"
#include "LauncherCommon/Common/StringUtils.h"

using launcher_common::ApplicationBase;

TEST(ApplicationBaseTest, LaunchTypeFromTheCommandLine)
{
    struct Case {
        const wchar_t* text;
        const char* launchType;
        const char* showType;
    };
    const Case cases[] = {
        {L"l.exe --url=zev://open --data=x --update", "link", "link"},
        {L"l.exe --data=x --update", "v2", "v2"},
        // A name without a value joined by "=" is a flag, not a value.
        {L"l.exe --url zev://open --data=x", "v2", "v2"},
        {L"l.exe --url= --update", "self", "normal"},
        {L"l.exe --update", "self", "normal"},
        {L"l.exe -update", "self", "normal"},
        {L"l.exe update url=x", "normal", "normal"},
        {L"l.exe", "normal", "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        const CommandLine line{std::wstring(c.text)};
        GetLaunchParams() = nlohmann::json::object();
        ApplicationBase::parseLaunchParams(line);
        EXPECT_EQ(GetLaunchParams(), (nlohmann::json{{"open_type", c.launchType}, {"show_type", c.launchType}}));
        ApplicationBase::parseShowType(line);
        EXPECT_EQ(GetLaunchParams(), (nlohmann::json{{"open_type", c.launchType}, {"show_type", c.showType}}));
    }
}

TEST(ApplicationBaseTest, ConstructorParsesTheProcessCommandLine)
{
    const std::filesystem::path probe = test_support::HostPath(LAUNCHER_PROBE_PATH);
    EXPECT_EQ(test_support::AskProgram(probe, L"launch \"--url=zev://open?a=1&b=2\" --update"),
              std::vector<std::wstring>{LR"({"open_type":"link","show_type":"link"})"});
    EXPECT_EQ(test_support::AskProgram(probe, L"launch --update"),
              std::vector<std::wstring>{LR"({"open_type":"self","show_type":"self"})"});
}

TEST(ApplicationBaseTest, ConstructorReplacesEarlierLaunchParameters)
{
    // Nothing fills the launch parameters before an application object exists.
    EXPECT_TRUE(GetLaunchParams().is_null());
    GetLaunchParams() = nlohmann::json{{"schema", "old"}};
    const ApplicationBase application;
    EXPECT_FALSE(GetLaunchParams().contains("schema"));
    EXPECT_EQ(GetLaunchParams()["open_type"], GetLaunchParams()["show_type"]);
    EXPECT_EQ(CommandLine::instance().rawText(), WideToUtf8(GetCommandLineW()));
}
