#include "LauncherCommon/Common/RotatingLogSink.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include "LauncherCommon/Common/UniqueHandle.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Small enough that a few records pass it.
constexpr std::size_t kLimit = 100;

class RotatingLogSinkTest : public ::testing::Test {
protected:
    // A logger that writes each record as its text and "\n" through a sink on launcher.log.
    std::shared_ptr<spdlog::logger> openLog() const
    {
        auto sink = std::make_shared<RotatingLogSink>(path(0).wstring(), kLimit, 2);
        auto logger = std::make_shared<spdlog::logger>("rotation", std::move(sink));
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "\n"));
        logger->flush_on(spdlog::level::trace);
        return logger;
    }

    // launcher.log for 0, else its backup of that number.
    fs::path path(int backup) const
    {
        return dir_ / (backup == 0 ? L"launcher.log" : L"launcher." + std::to_wstring(backup) + L".log");
    }

    std::string text(int backup) const { return test_support::ReadFileBytes(path(backup)); }

    test_support::TempDir dir_;
};

TEST_F(RotatingLogSinkTest, RotatesPastTheLimitKeepingTheBackups)
{
    const std::string earlier(kLimit - 10, 'e');
    test_support::WriteFileBytes(path(0), earlier);
    test_support::WriteFileBytes(path(1), "first backup");
    test_support::WriteFileBytes(path(2), "second backup");
    const auto log = openLog();
    log->info("short");      // fits: appended
    log->info("past limit"); // would pass the limit: rotated first
    EXPECT_EQ(text(0), "past limit\n");
    EXPECT_EQ(text(1), earlier + "short\n");
    EXPECT_EQ(text(2), "first backup");
    EXPECT_FALSE(fs::exists(path(3)));
}

// Another program holds a file of the rotation open without delete sharing, as a log viewer does:
// the rotation cannot move it, so the current file keeps everything and takes the records past the
// limit; once the file is free, the next record rotates as usual.
TEST_F(RotatingLogSinkTest, FileHeldByAnotherProgramIsKeptAndRotatedOnceFree)
{
    const std::string earlier(kLimit - 10, 'e');
    for (const int held : {0, 1}) {
        SCOPED_TRACE("held: " + path(held).filename().string());
        fs::remove(path(2));
        test_support::WriteFileBytes(path(0), earlier);
        test_support::WriteFileBytes(path(1), "first backup");
        launcher_common::UniqueHandle holder(CreateFileW(path(held).c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
        const auto log = openLog();
        log->info("one past the limit");
        log->info("two past the limit");
        EXPECT_EQ(text(0), earlier + "one past the limit\ntwo past the limit\n");
        // Moved up one place at most, as a rotation would have moved it.
        EXPECT_EQ(text(held == 0 ? 2 : 1), "first backup") << "a backup was lost";

        holder.reset();
        log->info("three");
        EXPECT_EQ(text(0), "three\n");
        EXPECT_EQ(text(1), earlier + "one past the limit\ntwo past the limit\n");
        EXPECT_EQ(text(2), "first backup");
    }
}

} // namespace
