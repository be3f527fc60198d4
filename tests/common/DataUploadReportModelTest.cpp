#include "LauncherCommon/Base/DataUploadReportModel.h"

#include <windows.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "DeviceSdkKey.h"

TEST(DataUploadReportModelTest, JoinsWithOneUnderscore)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"abc", "def", "abc_def"}, {"", "def", "_def"}, {"abc", "", "abc_"},
        {"", "", ""},              {"_", "def", "_def"}, {"_", "", ""},
        {"a_", "b", "a__b"},       {"__", "", "___"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinWithUnderscore(c.a, c.b), c.joined) << "'" << c.a << "' + '" << c.b << "'";
    }
}

TEST(DataUploadReportModelTest, SubKeyPrefixIsTheTextBeforeTheFirstUnderscore)
{
    struct Case {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"1_1", "1"}, {"game_a_b", "game"}, {"abc", ""}, {"", ""}, {"_x", ""}, {"x_", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetSubKeyPrefix(c.name), c.prefix) << c.name;
    }
}

class DeviceIdTest : public ::testing::Test {
protected:
    test_support::DeviceSdkKey sdkKey;
};

TEST_F(DeviceIdTest, WithoutTheSdkKeyIsEmpty)
{
    EXPECT_EQ(GetDeviceId(), "");
}

TEST_F(DeviceIdTest, ReadsTheIdAsUtf8)
{
    ASSERT_EQ(sdkKey.setDeviceId(L"dev-\u00E9\u65E5-42"), ERROR_SUCCESS);
    EXPECT_EQ(GetDeviceId(), "dev-\xC3\xA9\xE6\x97\xA5-42");
}

TEST_F(DeviceIdTest, AcceptsUpTo2046BytesOfData)
{
    // 1022 characters and their terminator fill the 2046 bytes; one more character is too long.
    const std::wstring longest(1022, L'x');
    ASSERT_EQ(sdkKey.setDeviceId(longest), ERROR_SUCCESS);
    EXPECT_EQ(GetDeviceId(), std::string(1022, 'x'));

    ASSERT_EQ(sdkKey.setDeviceId(longest + L"y"), ERROR_SUCCESS);
    EXPECT_EQ(GetDeviceId(), "");
}

TEST_F(DeviceIdTest, TakesTheTextUpToItsFirstNulWhateverTheType)
{
    const wchar_t data[] = L"ab\0cd";
    ASSERT_EQ(sdkKey.setDeviceIdData(REG_BINARY, data, sizeof(data)), ERROR_SUCCESS);
    EXPECT_EQ(GetDeviceId(), "ab");

    // Data without a terminator still ends: the rest of the buffer is zero.
    ASSERT_EQ(sdkKey.setDeviceIdData(REG_SZ, L"xyz", 3 * sizeof(wchar_t)), ERROR_SUCCESS);
    EXPECT_EQ(GetDeviceId(), "xyz");
}

TEST(DataUploadReportModelTest, FormatsTheLocalTime)
{
    const std::time_t before = std::time(nullptr);
    const std::string text = FormatLocalTime();
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << text;

    std::tm parsed{};
    ASSERT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parsed.tm_year, &parsed.tm_mon, &parsed.tm_mday,
                          &parsed.tm_hour, &parsed.tm_min, &parsed.tm_sec),
              6);
    parsed.tm_year -= 1900;
    parsed.tm_mon -= 1;
    parsed.tm_isdst = -1;
    const std::time_t shown = std::mktime(&parsed);
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
}

// A key that stands before a test, a user's or one a test in another process left, is put back
// however the scopes nest.
TEST_F(DeviceIdTest, TheTestKeyScopePutsAnExistingKeyBack)
{
    // The turn mutex is recursive for this thread, so nested scopes stand for later tests: the
    // fixture's scope for the machine, with a device SDK installed before the tests.
    ASSERT_EQ(sdkKey.setDeviceId(L"installed"), ERROR_SUCCESS);
    {
        test_support::DeviceSdkKey test;
        EXPECT_EQ(GetDeviceId(), "");
        ASSERT_EQ(test.setDeviceId(L"original"), ERROR_SUCCESS);
        {
            test_support::DeviceSdkKey later;
            EXPECT_EQ(GetDeviceId(), "");
            ASSERT_EQ(later.setDeviceId(L"changed"), ERROR_SUCCESS);
        }
        EXPECT_EQ(GetDeviceId(), "original");
    }
    EXPECT_EQ(GetDeviceId(), "installed");
}

// A process that ends inside a test (a crash, a kill, a test runner's time-out) leaves the test's
// id at the key. The next scope puts back what stood there before, so the id is not kept as if it
// were the user's, to be put back after every later test.
TEST(DeviceSdkKeyTest, WhatATestThatNeverEndedWroteIsUndoneByTheNext)
{
    std::string before;
    {
        const test_support::DeviceSdkTurn turn;
        before = GetDeviceId();
    }
    // A thread that ends inside its scope leaves the turn as an ended process does: abandoned,
    // with the test's id at the key and nothing put back.
    std::thread([] { (new test_support::DeviceSdkKey)->setDeviceId(L"never ended"); }).join();
    {
        const test_support::DeviceSdkKey next;
        EXPECT_EQ(GetDeviceId(), "");
    }
    const test_support::DeviceSdkTurn turn;
    EXPECT_EQ(GetDeviceId(), before);
}
