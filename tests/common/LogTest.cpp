#include "LauncherCommon/Common/Log.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/FileLogBackend.h"
#include "LauncherCommon/Common/LogFileCalls.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LogFileReading.h"
#include "LogLines.h"
#include "RecordingLogHandler.h"
#include "TestSupport.h"

using test_support::LogRecord;

namespace {

struct CompositionCase {
    const char* file;
    int line;
    const char* function;
    const char* text;
    const char* expected;
};

TEST(LogMessageTest, ComposesTheMessagePart)
{
    const CompositionCase cases[] = {
        {"C:\\build\\src\\Common\\SharedMem.cpp", 98, "launcher_common::SharedMem::create", "x",
         "(SharedMem.cpp:98)[launcher_common::SharedMem::create]x"},
        {"/build/src/Common/SharedMem.cpp", 98, "launcher_common::SharedMem::create", "x",
         "(SharedMem.cpp:98)[launcher_common::SharedMem::create]x"},
        {"C:SharedMem.cpp", 1, "f", "x", "(SharedMem.cpp:1)[f]x"},
        {"", 5, "", "only text", "only text"},
        {"C:\\src\\A.cpp", 7, "ns::f", "", "(A.cpp:7)[ns::f]"},
        {"C:\\src\\", 3, "f", "x", "(:3)[f]x"},
        {"", 0, "f", "x", "[f]x"},
    };
    for (const auto& c : cases) {
        LogMessage message(c.file, c.line, c.function, LogLevel::Info);
        message << c.text;
        EXPECT_EQ(message.messagePart(), c.expected) << c.file;
    }
}

TEST(LogMessageTest, StreamsLikeAnOutputStreamAndWideTextAsUtf8)
{
    LogMessage message;
    message << "n=" << 42 << ' ' << std::hex << 255 << std::dec << ' ' << 1.5 << ' ' << std::wstring(L"\u00E9")
            << static_cast<const wchar_t*>(nullptr) << L"\u65E5";
    EXPECT_EQ(message.text(), "n=42 ff 1.5 \xC3\xA9\xE6\x97\xA5");

    // Wide text in a writable buffer is text too, not an address.
    wchar_t buffer[] = L"\u00FC";
    wchar_t* pointer = buffer;
    LogMessage wide;
    wide << buffer << pointer;
    EXPECT_EQ(wide.text(), "\xC3\xBC\xC3\xBC");
}

TEST(LogMessageTest, KeepsTheLastErrorCode)
{
    SetLastError(ERROR_ACCESS_DENIED);
    LOG_ERROR << "between the failed call and GetLastError";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

int gEvaluations = 0;
int Counted()
{
    return ++gEvaluations;
}

class Recorder : public test_support::RecordingLogHandler {
public:
    Recorder(std::shared_ptr<std::vector<LogRecord>> records, bool* deleted)
        : RecordingLogHandler(std::move(records)), deleted_(deleted)
    {
    }
    ~Recorder() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST(LogSettingsTest, ThresholdDropsLowerRecordsBeforeTheyAreComposed)
{
    auto records = std::make_shared<std::vector<LogRecord>>();
    bool deleted = false;
    LogSettings::init(L"", LogLevel::Info, std::make_unique<Recorder>(records, &deleted));
    LOG_TRACE << Counted();
    LOG_DEBUG << Counted();
    LOG_INFO << "info";
    LAUNCHER_LOG(7) << "above critical";
    EXPECT_EQ(gEvaluations, 0);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].message, "info");
    EXPECT_EQ((*records)[0].level, LogLevel::Info);
    EXPECT_EQ((*records)[0].fileName, "LogTest.cpp");
    EXPECT_EQ((*records)[0].function, "`anonymous-namespace'::LogSettingsTest_ThresholdDropsLowerRecordsBeforeTheyAreComposed_Test::TestBody");
    EXPECT_EQ((*records)[1].level, 7);

    LogSettings::setLevel(LogLevel::Error);
    LOG_WARN << "dropped";
    EXPECT_EQ(records->size(), 2u);
}

// The record itself checks the threshold too, for a record built without the macro's test.
TEST(LogSettingsTest, ARecordBuiltDirectlyBelowTheThresholdIsDropped)
{
    auto records = std::make_shared<std::vector<LogRecord>>();
    bool deleted = false;
    LogSettings::init(L"", LogLevel::Warn, std::make_unique<Recorder>(records, &deleted));
    LogMessage(LogLevel::Info) << "below";
    LogMessage("C:\\src\\A.cpp", 1, "f", LogLevel::Info) << "below too";
    LogMessage(LogLevel::Warn) << "at the threshold";
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].message, "at the threshold");
}

// With a handler every record goes to it: no log file is opened, not even at shutdown.
TEST(LogSettingsTest, AHandlerMeansNoLogFile)
{
    test_support::TempDir dir;
    auto records = std::make_shared<std::vector<LogRecord>>();
    bool deleted = false;
    LogSettings::init(dir.path().wstring(), LogLevel::Info, std::make_unique<Recorder>(records, &deleted));
    LOG_ERROR << "to the handler";
    EXPECT_FALSE(FileLogBackend::instance().initialized());
    LogSettings::shutdown();
    EXPECT_EQ(records->size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LogSettingsTest, TheFirstHandlerStaysAndALaterOneIsDeleted)
{
    auto first = std::make_shared<std::vector<LogRecord>>();
    auto second = std::make_shared<std::vector<LogRecord>>();
    bool firstDeleted = false;
    bool secondDeleted = false;
    LogSettings::init(L"", LogLevel::Trace, std::make_unique<Recorder>(first, &firstDeleted));
    LogSettings::init(L"", LogLevel::Trace, std::make_unique<Recorder>(second, &secondDeleted));
    EXPECT_FALSE(firstDeleted);
    EXPECT_TRUE(secondDeleted);
    LOG_INFO << "x";
    EXPECT_EQ(first->size(), 1u);
    EXPECT_TRUE(second->empty());

    // Shutdown tears the handler down but leaves it installed.
    LogSettings::shutdown();
    LOG_INFO << "after";
    EXPECT_EQ(first->size(), 2u);
}

// Records issued by destructors that run after the holder's own must not reach the handler it
// deleted: exit with 3 if one does.
bool gExitHandlerDeleted = false;
class ExitRecorder : public LogHandler {
public:
    ~ExitRecorder() override { gExitHandlerDeleted = true; }
    void write(const std::string&, int, const std::string&, const std::string&, int) override
    {
        if (gExitHandlerDeleted) {
            _exit(3);
        }
    }
    void flush() override {}
    void shutdown() override {}
};

struct LogsWhenDestroyed {
    ~LogsWhenDestroyed() { LOG_ERROR << "during exit"; }
};

TEST(LogSettingsDeathTest, RecordsDuringExitNeverReachTheDeletedHandler)
{
    EXPECT_EXIT(
        {
            static LogsWhenDestroyed late; // built before the holder, so destroyed after it
            LogSettings::init(L"", LogLevel::Trace, std::make_unique<ExitRecorder>());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- the file log -----------------------------------------------------------------------------

const std::regex kEmptyInfoLine(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\]\[\d+:\d+\]\[info\]:)");
using test_support::kEndBanner;
using test_support::kStartBanner;
using test_support::LevelOf;
using test_support::Lines;
using test_support::MessageOf;

class FileLogTest : public ::testing::Test {
protected:
    std::filesystem::path logFile() const { return dir_ / "launcher.log"; }
    // Every line ends in "\r\n"; a lone "\n" stays inside a line, so the test sees a wrong line end.
    std::vector<std::string> readLines() const
    {
        const std::string text = test_support::ReadFileBytes(logFile());
        EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "text after the last line end";
        return Lines(text);
    }

    test_support::TempDir dir_;
};

TEST_F(FileLogTest, WritesTheRunBetweenBannersInTheLineFormat)
{
    LOG_INFO << "before init";
    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    LOG_DEBUG << "below threshold";
    LOG_INFO << "hello " << 1;
    LOG_WARN << "careful";
    LOG_ERROR << "failed";
    LOG_CRITICAL << "critical";
    LogSettings::shutdown();
    LOG_ERROR << "after shutdown";

    const auto lines = readLines();
    ASSERT_EQ(lines.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], kEmptyInfoLine)) << lines[i];
    }
    EXPECT_EQ(MessageOf(lines[6]), kStartBanner);
    const std::string pid = "[" + std::to_string(GetCurrentProcessId()) + ":";
    EXPECT_NE(lines[7].find(pid), std::string::npos) << lines[7];
    EXPECT_TRUE(std::regex_search(MessageOf(lines[7]), std::regex(R"(^\(LogTest\.cpp:\d+\)\[.*TestBody\]hello 1$)")))
        << lines[7];
    const std::string levels[] = {"info", "warning", "error", "critical"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(LevelOf(lines[7 + i]), levels[i]) << lines[7 + i];
    }
    EXPECT_EQ(MessageOf(lines[11]), kEndBanner);
    EXPECT_EQ(LevelOf(lines[11]), "info");
}

// Every record is flushed once the worker has written it, so a run that ends without shutdown
// (a crash, a kill) loses nothing already logged. The file is read while the log still runs.
TEST_F(FileLogTest, EveryRecordIsInTheFileBeforeShutdown)
{
    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    for (const char* text : {"first record", "second record"}) {
        LOG_INFO << text;
        // The worker writes asynchronously: wait for it, within the test's own time limit.
        EXPECT_TRUE(test_support::WaitForLogText(logFile(), text)) << text;
    }
    LogSettings::shutdown();
}

TEST_F(FileLogTest, AppendsToAnExistingFileAndWritesWideTextAsUtf8)
{
    const std::string earlier(1024 * 1024, 'e');
    test_support::WriteFileBytes(logFile(), earlier + "\r\n");
    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    LOG_INFO << std::wstring(L"\u65E5\u672C \u0416");
    LOG_INFO << L"\U0001F600";
    LogSettings::shutdown();

    const std::string bytes = test_support::ReadFileBytes(logFile());
    ASSERT_EQ(bytes.compare(0, earlier.size(), earlier), 0) << "the earlier run was overwritten";
    const auto lines = Lines(bytes.substr(earlier.size() + 2));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(lines[7].find("]\xE6\x97\xA5\xE6\x9C\xAC \xD0\x96"), std::string::npos) << lines[7];
    EXPECT_NE(lines[8].find("]\xF0\x9F\x98\x80"), std::string::npos) << lines[8];
    EXPECT_FALSE(std::filesystem::exists(dir_ / "launcher.1.log"));
}

// The backups present before the rotation, each with its text; every one moves up one place and
// the second is dropped. A fresh installation has none yet.
struct RotationCase {
    const char* name;
    std::vector<std::pair<const wchar_t*, const char*>> backups;
    std::vector<std::pair<const wchar_t*, const char*>> expected;
};

TEST_F(FileLogTest, RotatesPastTwentyMebibytesKeepingTwoBackups)
{
    const std::uintmax_t limit = 20971520;
    const std::string earlier(limit - 1000, 'a');
    const RotationCase cases[] = {
        {"two backups", {{L"launcher.1.log", "first backup"}, {L"launcher.2.log", "second backup"}},
         {{L"launcher.2.log", "first backup"}}},
        {"one backup", {{L"launcher.1.log", "first backup"}}, {{L"launcher.2.log", "first backup"}}},
        {"no backup yet", {}, {}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempDir dir;
        test_support::WriteFileBytes(dir / L"launcher.log", earlier);
        for (const auto& [name, text] : c.backups) {
            test_support::WriteFileBytes(dir / name, text);
        }

        LogSettings::init(dir.path().wstring(), LogLevel::Info, nullptr);
        LOG_INFO << std::string(900, 'x'); // the banners plus this pass the limit
        LogSettings::shutdown();

        const std::string firstBackup = test_support::ReadFileBytes(dir / L"launcher.1.log");
        EXPECT_TRUE(firstBackup.starts_with(earlier)) << "the log did not become the first backup";
        EXPECT_LE(firstBackup.size(), limit);
        EXPECT_EQ(std::filesystem::exists(dir / L"launcher.2.log"), !c.expected.empty());
        for (const auto& [name, text] : c.expected) {
            EXPECT_EQ(test_support::ReadFileBytes(dir / name), text);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / L"launcher.3.log"));
        EXPECT_LT(std::filesystem::file_size(dir / L"launcher.log"), 4096u);
        const auto lines = Lines(test_support::ReadFileBytes(dir / L"launcher.log"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(MessageOf(lines.back()), kEndBanner);
    }
}

// A rotation that cannot move a file (another program holds it open without delete sharing, or
// holds the backup a move would replace) leaves every file where it is: the log grows past its
// limit instead of being cut, says so once however often the rotation is tried again, and a
// later run rotates once the file is free.
TEST_F(FileLogTest, ARotationRefusedByAHolderKeepsEveryFileAndAppends)
{
    struct HolderCase {
        const wchar_t* held;
        const char* note;
    };
    const HolderCase cases[] = {
        {L"launcher.log", "launcher.log was not rotated: moving launcher.log failed with error 32"},
        {L"launcher.1.log", "launcher.log was not rotated: moving launcher.1.log failed with error 32"},
        {L"launcher.2.log", "launcher.log was not rotated: moving launcher.1.log failed with error 5"},
    };
    const std::uintmax_t limit = 20971520;
    const std::string earlier = std::string(limit - 1000, 'a') + "\r\n";
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.held));
        const test_support::TempDir dir;
        test_support::WriteFileBytes(dir / L"launcher.log", earlier);
        test_support::WriteFileBytes(dir / L"launcher.1.log", "first backup\r\n");
        test_support::WriteFileBytes(dir / L"launcher.2.log", "second backup\r\n");
        launcher_common::UniqueHandle holder(CreateFileW((dir / c.held).c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid());

        LogSettings::init(dir.path().wstring(), LogLevel::Info, nullptr);
        for (const char* text : {"first past the limit", "second past the limit", "third past the limit"}) {
            LOG_INFO << text << ' ' << std::string(900, 'x');
            // Each in a turn of its own: the worker has written it before the next one comes. The
            // read shares deletion, so it never refuses the rotation's claim on the file itself.
            EXPECT_TRUE(test_support::WaitForLogText(dir / L"launcher.log", text)) << text;
        }
        LogSettings::shutdown();

        EXPECT_EQ(test_support::ReadFileBytes(dir / L"launcher.1.log"), "first backup\r\n");
        EXPECT_EQ(test_support::ReadFileBytes(dir / L"launcher.2.log"), "second backup\r\n");
        const std::string text = test_support::ReadFileBytes(dir / L"launcher.log");
        ASSERT_TRUE(text.starts_with(earlier)) << "the log was cut";
        const auto lines = Lines(text.substr(earlier.size()));
        const auto notes = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return MessageOf(line).starts_with(c.note) && LevelOf(line) == "warning";
        });
        EXPECT_EQ(notes, 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(MessageOf(lines.back()), kEndBanner);

        holder.reset();
        LogSettings::init(dir.path().wstring(), LogLevel::Info, nullptr);
        LogSettings::shutdown();
        EXPECT_EQ(test_support::ReadFileBytes(dir / L"launcher.1.log"), text);
        EXPECT_EQ(test_support::ReadFileBytes(dir / L"launcher.2.log"), "first backup\r\n");
    }
}

// A rotation refused in one turn is tried again in a later turn of the same run: once the holder
// lets go, the next record past the limit rotates.
TEST_F(FileLogTest, ARefusedRotationIsTriedAgainLaterInTheRun)
{
    const std::string earlier = std::string(20971520 - 1000, 'a') + "\r\n";
    test_support::WriteFileBytes(logFile(), earlier);
    test_support::WriteFileBytes(dir_ / L"launcher.1.log", "first backup\r\n");
    launcher_common::UniqueHandle holder(CreateFileW((dir_ / L"launcher.1.log").c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());

    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    LOG_INFO << "while held " << std::string(900, 'x');
    ASSERT_TRUE(test_support::WaitForLogText(logFile(), "while held "));
    holder.reset();
    LOG_INFO << "once free " << std::string(900, 'x');
    ASSERT_TRUE(test_support::WaitForLogText(logFile(), "once free "));
    LogSettings::shutdown();

    const std::string firstBackup = test_support::ReadFileBytes(dir_ / L"launcher.1.log");
    EXPECT_TRUE(firstBackup.starts_with(earlier)) << "the log was not rotated once the holder let go";
    EXPECT_NE(firstBackup.find("while held "), std::string::npos);
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / L"launcher.2.log"), "first backup\r\n");
    const auto lines = readLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("once free "), std::string::npos);
    EXPECT_EQ(MessageOf(lines[1]), kEndBanner);
}

// A peer rotated the file away and a program holds the new one at the name without sharing writes:
// the records go on into the file this run holds, now the first backup, which is never rotated,
// and into the file at the name once it can be opened.
TEST_F(FileLogTest, AFileRotatedAwayIsWrittenUntilTheNameCanBeOpened)
{
    const std::string earlier = std::string(20971520 - 3000, 'a') + "\r\n";
    test_support::WriteFileBytes(logFile(), earlier);
    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    LOG_INFO << "before the move";
    ASSERT_TRUE(test_support::WaitForLogText(logFile(), "before the move"));
    ASSERT_TRUE(MoveFileExW(logFile().c_str(), (dir_ / L"launcher.1.log").c_str(), 0));
    launcher_common::UniqueHandle creator(CreateFileW(logFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(creator.valid());
    // Past the limit in the held file: it is not the log any more, so it is not rotated.
    LOG_INFO << "while the name is held " << std::string(3000, 'x');
    ASSERT_TRUE(test_support::WaitForLogText(dir_ / L"launcher.1.log", "while the name is held "));
    creator.reset();
    LOG_INFO << "once the name is free";
    LogSettings::shutdown();

    const std::string firstBackup = test_support::ReadFileBytes(dir_ / L"launcher.1.log");
    ASSERT_TRUE(firstBackup.starts_with(earlier));
    const auto backupLines = Lines(firstBackup.substr(earlier.size()));
    ASSERT_EQ(backupLines.size(), 9u);
    EXPECT_EQ(test_support::TextOf(MessageOf(backupLines[7])), "before the move");
    EXPECT_TRUE(test_support::TextOf(MessageOf(backupLines[8])).starts_with("while the name is held "));
    EXPECT_FALSE(std::filesystem::exists(dir_ / L"launcher.2.log"));
    const auto lines = readLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(test_support::TextOf(MessageOf(lines[0])), "once the name is free");
    EXPECT_EQ(MessageOf(lines[1]), kEndBanner);
}

// Many log viewers and collectors open the file sharing only reading. One that arrives while a
// launcher writes, between two of its records, and holds the file a while costs no record: every
// record of the run lands, in order.
TEST_F(FileLogTest, AReaderSharingOnlyReadingCostsNoRecord)
{
    constexpr int kRecords = 20;
    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    launcher_common::UniqueHandle reader;
    for (int i = 1; i <= kRecords; ++i) {
        const std::string text = "record " + std::to_string(i);
        LOG_INFO << text;
        if (reader.valid()) {
            // The record comes while the reader holds the file.
            Sleep(300);
            reader.reset();
            continue;
        }
        ASSERT_TRUE(test_support::WaitForLogText(logFile(), text + "\r\n"));
        // The reader tries to get in for a while after the record's turn.
        for (int tries = 0; tries < 20 && !reader.valid(); ++tries, Sleep(5)) {
            reader.reset(CreateFileW(logFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        }
    }
    reader.reset();
    LogSettings::shutdown();

    std::vector<std::string> expected(1, kStartBanner);
    for (int i = 1; i <= kRecords; ++i) {
        expected.push_back("record " + std::to_string(i));
    }
    expected.push_back(kEndBanner);
    const auto lines = readLines();
    ASSERT_GE(lines.size(), 6u);
    std::vector<std::string> messages;
    std::transform(lines.begin() + 6, lines.end(), std::back_inserter(messages),
                   [](const std::string& line) { return test_support::TextOf(MessageOf(line)); });
    EXPECT_EQ(messages, expected);
}

// What the system does not write of a record, all of it or a part, is kept and written before the
// next record, or as the writer thread ends: every line lands whole and in order.
TEST_F(FileLogTest, WhatTheSystemDoesNotWriteOfARecordIsWrittenLater)
{
    struct UnwrittenCase {
        const char* name;
        // The write that carries this text takes only its first bytes, or refuses with none taken.
        const char* record;
        DWORD taken;
    };
    const UnwrittenCase cases[] = {
        {"part of a record", "first record", 20},
        {"none of a record", "first record", 0},
        {"part of the last record", kEndBanner, 20},
    };
    for (const UnwrittenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempDir dir;
        bool cut = false;
        LogFileCalls calls;
        calls.writeFile = [&](HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
            if (cut || std::string_view(static_cast<const char*>(buffer), size).find(c.record) == std::string::npos) {
                return WriteFile(file, buffer, size, written, overlapped);
            }
            cut = true;
            if (c.taken == 0) {
                *written = 0;
                SetLastError(ERROR_DISK_FULL);
                return FALSE;
            }
            return WriteFile(file, buffer, c.taken, written, overlapped);
        };
        FileLogBackend::instance().init(dir.path().wstring(), LogLevel::Info, calls);
        LOG_INFO << "first record";
        LOG_INFO << "second record";
        LogSettings::shutdown();

        EXPECT_TRUE(cut);
        const std::string text = test_support::ReadFileBytes(dir / L"launcher.log");
        EXPECT_TRUE(text.ends_with("\r\n")) << "text after the last line end";
        std::vector<std::string> messages;
        for (const std::string& line : Lines(text)) {
            messages.push_back(test_support::TextOf(MessageOf(line)));
        }
        const std::vector<std::string> expected = {"", "", "", "", "", "", kStartBanner, "first record",
                                                   "second record", kEndBanner};
        EXPECT_EQ(messages, expected) << text;
    }
}

TEST_F(FileLogTest, RecordsOutsideTheLevelRangeAreNotWritten)
{
    LogSettings::init(dir_.path().wstring(), LogLevel::Trace, nullptr);
    FileLogBackend::instance().log("level seven", 7);
    FileLogBackend::instance().log("level minus one", -1);
    LogSettings::shutdown();
    const std::string bytes = test_support::ReadFileBytes(logFile());
    EXPECT_EQ(bytes.find("level"), std::string::npos);
}

TEST_F(FileLogTest, AnUnusableDirectoryLeavesTheLogOffAndALaterInitCanStart)
{
    // A file where the directory should be: neither it nor the log file can be created.
    test_support::WriteFileBytes(dir_ / "blocker", "");
    LogSettings::init((dir_ / "blocker" / "logs").wstring(), LogLevel::Info, nullptr);
    EXPECT_FALSE(FileLogBackend::instance().initialized());
    LOG_ERROR << "goes nowhere";
    LogSettings::shutdown();

    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    ASSERT_TRUE(FileLogBackend::instance().initialized());
    LOG_INFO << "second try";
    LogSettings::shutdown();
    const auto lines = readLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_NE(lines[7].find("second try"), std::string::npos);
}

TEST_F(FileLogTest, ASecondInitWhileRunningChangesNothing)
{
    LogSettings::init(dir_.path().wstring(), LogLevel::Info, nullptr);
    test_support::TempDir other;
    LogSettings::init(other.path().wstring(), LogLevel::Info, nullptr);
    LOG_INFO << "once";
    LogSettings::shutdown();
    EXPECT_EQ(readLines().size(), 9u);
    EXPECT_FALSE(std::filesystem::exists(other / "launcher.log"));
}

} // namespace
