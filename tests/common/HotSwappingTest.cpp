/*
 * Tests MoveCoreComponentsIfNeeded. It reads a JSON request in an application directory, moves
 * each file named in need_replace_file_list from the temp subdirectory to the same relative path
 * in the directory, and writes a JSON response. The fixture builds that layout inside a throwaway
 * root, writes the request and the staged files, runs the function, and then parses the response
 * or filters the captured log records. Moves are retried over up to six passes. An injected move
 * function lets tests count, delay or fail attempts. Names reaching outside the directory are
 * refused by IsNameInsideDirectory and reported as failed items.
 */
#include "LauncherCommon/Base/HotSwapping.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/HotSwappingRecords.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "RecordingLogHandler.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using launcher_common::UniqueHandle;
using launcher_common::HotSwapping::MoveCoreComponentsIfNeeded;
using nlohmann::json;

using test_support::LogRecord;

// Wall-clock milliseconds since the epoch, on the same scale as the response's begin_ts_ms and
// end_ts_ms.
std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An application directory with its temp directory inside a throwaway root, so a file that
// escapes the application directory still lands somewhere the test can see and remove.
class HotSwappingTest : public ::testing::Test {
protected:
    // temp exists before each test, so a later check that it survives means it was not removed.
    void SetUp() override
    {
        fs::create_directories(temp_);
    }

    void writeRequest(const std::string& text) { test_support::WriteFileBytes(request_, text); }
    // Stages a file under temp, making any subdirectory of its name first.
    void prepare(const std::string& name, const std::string& bytes) { write(temp_ / name, bytes); }
    static void write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        test_support::WriteFileBytes(path, bytes);
    }

    // The function takes the application directory as a UTF-8 string.
    void run() { MoveCoreComponentsIfNeeded(WideToUtf8(dir_.wstring())); }
    // Parsing throws on a missing or malformed file, so tests call this only where a response must
    // exist.
    json response() const { return json::parse(test_support::ReadFileBytes(response_)); }

    // The error lines of failed moves, in the order written.
    std::vector<std::string> moveErrors() const
    {
        std::vector<std::string> lines;
        for (const auto& record : records_) {
            // Move error lines carry the pass index in brackets, as in "[0] move <source> to
            // <target> failed: <message>".
            if (record.level == LogLevel::Error && record.message.find("] move ") != std::string::npos) {
                lines.push_back(record.message);
            }
        }
        return lines;
    }

    test_support::TempDir root_;
    // A version-named directory below launcher, so its parent is still inside root_ and files
    // placed outside the application directory are cleaned up with it.
    fs::path dir_ = root_ / L"launcher" / L"3.12.0.2187";
    fs::path temp_ = dir_ / L"temp";
    fs::path request_ = dir_ / L"app.replace.req.dat";
    fs::path response_ = dir_ / L"app.replace.resp.dat";
    std::shared_ptr<std::vector<LogRecord>> recorded_ = test_support::RecordLogs();
    std::vector<LogRecord>& records_ = *recorded_;
};

// Without a request file, ReadTextFile logs its failed open, the function notes nothing to
// replace, and staged files stay in temp.
TEST_F(HotSwappingTest, WithoutRequestNothingChanges)
{
    prepare("a.dll", "new");
    run();
    EXPECT_FALSE(fs::exists(response_));
    EXPECT_FALSE(fs::exists(dir_ / "a.dll"));
    ASSERT_EQ(records_.size(), 2u);
    EXPECT_EQ(records_[0].function, "`anonymous-namespace'::ReadTextFile");
    EXPECT_EQ(records_[0].message.rfind("Failed to open file: " + WideToUtf8(request_.wstring()) + ". Error code: :", 0),
              0u);
    EXPECT_EQ(records_[1].message, "not need to replace core file");
    EXPECT_EQ(records_[1].function, "launcher_common::HotSwapping::MoveCoreComponentsIfNeeded");
}

// Requests without anything to move stay in place for the client to see; no response is made.
TEST_F(HotSwappingTest, RequestWithoutFilesToMoveStays)
{
    // An empty list, an object instead of a list, null, a top-level array and truncated JSON: each
    // leaves the request untouched and logs it after the note.
    const std::string requests[] = {
        R"({"id":"r","file_list":[{"name":"a.dll"}],"need_replace_file_list":[]})",
        R"({"id":"r","need_replace_file_list":{"name":"a.dll"}})",
        R"({"id":"r","need_replace_file_list":null})",
        R"([{"name":"a.dll"}])",
        R"({"need_replace_file_list":[{"name":"a.dll"})",
    };
    for (const auto& text : requests) {
        SCOPED_TRACE(text);
        prepare("a.dll", "new");
        writeRequest(text);
        run();
        EXPECT_EQ(test_support::ReadFileBytes(request_), text);
        EXPECT_FALSE(fs::exists(response_));
        EXPECT_FALSE(fs::exists(dir_ / "a.dll"));
        ASSERT_FALSE(records_.empty());
        EXPECT_EQ(records_.back().message, "not need to replace core file. " + text);
    }
}

TEST_F(HotSwappingTest, AllMovesSucceedAndAreAnsweredExactly)
{
    write(dir_ / "a.dll", "old a");
    prepare("a.dll", "new a");
    prepare("sub\\x.dll", "new x");
    prepare("deep/y.dll", "new y");
    prepare("unlisted.dll", "stays");
    // An older, longer response is replaced whole, not merged or partly overwritten.
    test_support::WriteFileBytes(response_, R"({"id":"older","extra":")" + std::string(2000, 'x') + R"("})");
    // The request mixes extra keys, a numeric md5 and items missing download_url or md5, to show
    // what the response keeps.
    writeRequest(R"({"id":"req-1","file_list":[{"name":"a.dll","download_url":"https://cdn/a","md5":"m0"}],)"
                 R"("need_replace_file_list":[{"name":"a.dll","download_url":"https://cdn/a","md5":"m1"},)"
                 R"({"name":"sub\\x.dll"},{"name":"deep/y.dll","md5":7}],"gameBiz":"biz","extra":1})");
    const std::int64_t before = NowMs();
    run();
    const std::int64_t after = NowMs();

    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "a.dll"), "new a");
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "sub" / "x.dll"), "new x");
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "deep" / "y.dll"), "new y");
    EXPECT_FALSE(fs::exists(temp_ / "a.dll"));
    EXPECT_TRUE(fs::exists(temp_ / "unlisted.dll"));
    EXPECT_FALSE(fs::exists(request_));

    const json answer = response();
    const std::string begin = answer["reportData"]["begin_ts_ms"];
    const std::string end = answer["reportData"]["end_ts_ms"];
    EXPECT_LE(before, std::stoll(begin));
    EXPECT_LE(std::stoll(begin), std::stoll(end));
    EXPECT_LE(std::stoll(end), after);
    // Keys come out sorted, as nlohmann::json's default object orders them. file_list is copied,
    // missing or non-string download_url and md5 become "", the unknown key extra is dropped, and
    // result is 0 with an empty failCode.
    const std::string expected =
        R"({"failed_replace_file_list":[],"file_list":[{"download_url":"https://cdn/a","md5":"m0","name":"a.dll"}],)"
        R"("gameBiz":"biz","have_replacement":true,"id":"req-1","need_replace_file_list":[)"
        R"({"download_url":"https://cdn/a","md5":"m1","name":"a.dll"},{"download_url":"","md5":"","name":"sub\\x.dll"},)"
        R"({"download_url":"","md5":"","name":"deep/y.dll"}],"reportData":{"begin_ts_ms":")" +
        begin + R"(","end_ts_ms":")" + end + R"(","failCode":"","result":0}})";
    EXPECT_EQ(test_support::ReadFileBytes(response_), expected);
    EXPECT_TRUE(moveErrors().empty());
    EXPECT_EQ(records_.back().function, "`anonymous-namespace'::WriteTextToFile");
    EXPECT_EQ(records_.back().message, "Successfully wrote to file: " + WideToUtf8(response_.wstring()));
}

// The request is read in chunks: one far longer than a chunk arrives whole.
TEST_F(HotSwappingTest, LongRequestIsReadWhole)
{
    // 3 * 4096 + 17 = 12305 characters, more than three 4096-byte reads.
    const std::string id(3 * 4096 + 17, 'i');
    prepare("a.dll", "new");
    writeRequest(R"({"id":")" + id + R"(","need_replace_file_list":[{"name":"a.dll"}],"gameBiz":"end"})");
    run();
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "a.dll"), "new");
    const json answer = response();
    EXPECT_EQ(answer["id"], id);
    EXPECT_EQ(answer["gameBiz"], "end");
}

// A directory that cannot be made is an error line of its own; the move is tried all the same
// and its failure is what the response reports.
TEST_F(HotSwappingTest, DirectoryThatCannotBeMadeIsLoggedAndTheMoveFails)
{
    prepare("a.dll", "new");
    // '*' is not allowed in a Windows file name, so bad*dir cannot be created, while a.dll still
    // moves.
    writeRequest(R"({"need_replace_file_list":[{"name":"bad*dir\\x.dll"},{"name":"a.dll"}]})");
    run();

    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "a.dll"), "new");
    const json answer = response();
    ASSERT_EQ(answer["failed_replace_file_list"].size(), 1u);
    EXPECT_EQ(answer["failed_replace_file_list"][0]["name"], "bad*dir\\x.dll");
    const std::string directory = WideToUtf8(dir_.wstring()) + "\\bad*dir";
    const std::string prefix = "Failed to create final directory: " + directory + " Error: :";
    const auto made = std::count_if(records_.begin(), records_.end(), [&](const LogRecord& record) {
        return record.level == LogLevel::Error && record.function == "`anonymous-namespace'::CreateFullPath" &&
               record.message.rfind(prefix, 0) == 0;
    });
    // Six error lines and six trace lines: the item fails in each of the six passes, each logging
    // once from both functions.
    EXPECT_EQ(made, 6);
    const auto traced = std::count_if(records_.begin(), records_.end(), [&](const LogRecord& record) {
        return record.level == LogLevel::Trace && record.function == "`anonymous-namespace'::EnsureDirectoryForFile" &&
               record.message == "Failed to create directory: " + directory;
    });
    EXPECT_EQ(traced, 6);
}

// The files are in place and the request is answered as far as possible: it goes even when the
// response cannot be written, so the same moves are not repeated on every start.
TEST_F(HotSwappingTest, UnwritableResponseStillEndsTheRequest)
{
    // Opening the response for writing fails because a directory stands at its path.
    fs::create_directories(response_); // a directory where the response file belongs
    prepare("a.dll", "new");
    writeRequest(R"({"need_replace_file_list":[{"name":"a.dll"}]})");
    run();
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "a.dll"), "new");
    EXPECT_FALSE(fs::exists(request_));
    EXPECT_TRUE(fs::is_directory(response_));
    ASSERT_FALSE(records_.empty());
    EXPECT_EQ(records_.back().level, LogLevel::Info);
    // That failure is logged at Info, and the request is still removed.
    EXPECT_EQ(records_.back().message.rfind("Failed to open or create file. Error code: :", 0), 0u);
}

// A missing source and a source held open without delete sharing fail in all six passes.
TEST_F(HotSwappingTest, MoveFailingInEveryPassIsReported)
{
    write(dir_ / "locked.dll", "old");
    prepare("locked.dll", "new");
    prepare("fine.dll", "fine");
    // The share mode lacks FILE_SHARE_DELETE, so moving the staged source fails while holder
    // lives.
    const UniqueHandle holder(CreateFileW((temp_ / "locked.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    writeRequest(R"({"id":"r","need_replace_file_list":[{"name":"missing.dll","md5":"m"},{"name":"fine.dll"},)"
                 R"({"name":"locked.dll","download_url":"u"}]})");
    run();

    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "fine.dll"), "fine");
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "locked.dll"), "old");
    EXPECT_TRUE(fs::exists(temp_ / "locked.dll"));
    EXPECT_FALSE(fs::exists(request_));

    const json answer = response();
    // result is 1 when any item is left unmoved.
    EXPECT_EQ(answer["reportData"]["result"], 1);
    const json& failed = answer["failed_replace_file_list"];
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0]["name"], "missing.dll");
    EXPECT_EQ(failed[0]["md5"], "m");
    EXPECT_EQ(failed[0]["fail_err_code"], ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(failed[1]["name"], "locked.dll");
    EXPECT_EQ(failed[1]["download_url"], "u");
    const int lockedCode = failed[1]["fail_err_code"];
    EXPECT_NE(lockedCode, 0);
    // failCode is the decimal code of the last failed item, here locked.dll.
    EXPECT_EQ(answer["reportData"]["failCode"], std::to_string(lockedCode));
    EXPECT_EQ(failed[1]["fail_msg"].get<std::string>().rfind(":", 0), 0u);

    const auto errors = moveErrors();
    // Two failing items over six passes make 12 lines; fine.dll moves in the first pass and adds
    // none.
    ASSERT_EQ(errors.size(), 12u);
    const std::string source = WideToUtf8(dir_.wstring()) + "\\temp\\missing.dll";
    const std::string target = WideToUtf8(dir_.wstring()) + "\\missing.dll";
    // The first line is pass 0 for missing.dll, and it ends with the same fail_msg the response
    // holds.
    EXPECT_EQ(errors.front(), "[0] move " + source + " to " + target + " failed: " +
                                  failed[0]["fail_msg"].get<std::string>());
    EXPECT_EQ(errors.back().rfind("[5] move ", 0), 0u);
    EXPECT_EQ(records_.back().level, LogLevel::Info); // the response file was written
}

// The target is held open during the first two attempts: the third pass moves the file and the
// response, which describes the last pass only, shows no failure.
TEST_F(HotSwappingTest, LaterPassSucceedsAfterEarlierFailures)
{
    write(dir_ / "busy.dll", "old");
    prepare("busy.dll", "new");
    writeRequest(R"({"need_replace_file_list":[{"name":"busy.dll"}]})");
    int attempts = 0;
    // For the first two calls the target is opened with no sharing, so MoveFileExW fails; holder
    // closes as each call returns.
    MoveCoreComponentsIfNeeded(WideToUtf8(dir_.wstring()), [&](const std::wstring& source, const std::wstring& target) {
        UniqueHandle holder;
        if (attempts++ < 2) {
            holder.reset(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
        }
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    });

    // Three calls for one item: the passes stop once nothing is left to move.
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "busy.dll"), "new");
    const json answer = response();
    EXPECT_EQ(answer["reportData"]["result"], 0);
    EXPECT_EQ(answer["reportData"]["failCode"], "");
    EXPECT_TRUE(answer["failed_replace_file_list"].empty());
    const auto errors = moveErrors();
    // Only the two failed passes, 0 and 1, logged move errors.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("[0] move ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("[1] move ", 0), 0u);
}

// The stamps enclose the passes, not just the call: a moment noted during the first move, with
// time passing on both sides of it, lies between them.
TEST_F(HotSwappingTest, StampsEncloseTheMoves)
{
    prepare("a.dll", "new");
    writeRequest(R"({"need_replace_file_list":[{"name":"a.dll"}]})");
    std::int64_t duringFirstMove = 0;
    MoveCoreComponentsIfNeeded(WideToUtf8(dir_.wstring()), [&](const std::wstring& source, const std::wstring& target) {
        // Only the first call sleeps, so duringFirstMove lies at least 20 ms from each stamp if
        // they enclose the move.
        if (duringFirstMove == 0) {
            Sleep(20);
            duringFirstMove = NowMs();
            Sleep(20);
        }
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    });

    const json answer = response();
    EXPECT_LE(std::stoll(answer["reportData"]["begin_ts_ms"].get<std::string>()), duringFirstMove);
    EXPECT_LE(duringFirstMove, std::stoll(answer["reportData"]["end_ts_ms"].get<std::string>()));
}

// A list element that is not an object is an item with empty texts; it cannot be moved, and the
// other items are moved all the same.
// The closing line carries the response exactly as written: info when every file moved, error
// when one is left.
TEST_F(HotSwappingTest, ClosingLineCarriesTheResponse)
{
    struct Case {
        bool moveSucceeds;
        int level;
        std::string prefix;
    };
    const Case cases[] = {
        {true, LogLevel::Info, "replace file success: "},
        {false, LogLevel::Error, "replace file failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        records_.clear();
        prepare("a.dll", "new");
        writeRequest(R"({"id":"r","need_replace_file_list":[{"name":"a.dll"}]})");
        MoveCoreComponentsIfNeeded(WideToUtf8(dir_.wstring()), [&](const std::wstring& source,
                                                                   const std::wstring& target) {
            if (!c.moveSucceeds) {
                // The failure is given a code, which the response then reports.
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        });

        std::vector<LogRecord> closing;
        for (const auto& record : records_) {
            if (record.message.rfind("replace file ", 0) == 0) {
                closing.push_back(record);
            }
        }
        ASSERT_EQ(closing.size(), 1u);
        EXPECT_EQ(closing[0].level, c.level);
        EXPECT_EQ(closing[0].function, "launcher_common::HotSwapping::MoveCoreComponentsIfNeeded");
        // The closing line is the prefix followed by the response file's exact bytes.
        EXPECT_EQ(closing[0].message, c.prefix + test_support::ReadFileBytes(response_));
    }
}

// A number in the list becomes an item with empty texts, and the numeric id becomes "" with a
// debug line from from_json.
TEST_F(HotSwappingTest, NumberInListBecomesEmptyItem)
{
    prepare("a.dll", "new");
    writeRequest(R"({"id":7,"need_replace_file_list":[5,{"name":"a.dll"}]})");
    run();

    EXPECT_EQ(test_support::ReadFileBytes(dir_ / "a.dll"), "new");
    // The empty-name item's source is temp itself; its move fails, so temp is left in place.
    EXPECT_TRUE(fs::is_directory(temp_));
    const json answer = response();
    EXPECT_EQ(answer["id"], "");
    EXPECT_EQ(answer["need_replace_file_list"][0], (json{{"download_url", ""}, {"md5", ""}, {"name", ""}}));
    ASSERT_EQ(answer["failed_replace_file_list"].size(), 1u);
    EXPECT_EQ(answer["failed_replace_file_list"][0]["name"], "");
    EXPECT_EQ(answer["reportData"]["result"], 1);
    const bool idDebugLine = std::any_of(records_.begin(), records_.end(), [](const LogRecord& record) {
        return record.level == LogLevel::Debug && record.function == "`anonymous-namespace'::from_json" &&
               record.message.rfind("Failed to convert value of [id] from json to type, error:", 0) == 0;
    });
    EXPECT_TRUE(idDebugLine);
    // Its source is the temp directory itself and its target the application directory.
    const std::string dir = WideToUtf8(dir_.wstring());
    const auto errors = moveErrors();
    ASSERT_FALSE(errors.empty());
    // An empty name joins to "dir\temp\" as source and "dir\" as target.
    EXPECT_EQ(errors[0].rfind("[0] move " + dir + "\\temp\\ to " + dir + "\\ failed: ", 0), 0u) << errors[0];
}

// A name that leaves the application directory is never moved, and no directory is made for it:
// each pass refuses it with ERROR_INVALID_NAME while the other items are moved.
TEST_F(HotSwappingTest, NamesLeavingTheDirectoryAreRefused)
{
    // A sibling of the version directory, inside root_ but outside the application directory.
    const fs::path outside = dir_.parent_path() / "victim.dll";
    const std::string names[] = {
        "..\\victim.dll",
        "../victim.dll",
        "sub\\..\\..\\victim.dll",
        "..\\made\\victim.dll",
        ".. \\victim.dll",
        WideToUtf8(outside.wstring()),
        "C:victim.dll",
        "\\victim.dll",
        "/victim.dll",
        "\\\\server\\share\\victim.dll",
        "\\\\?\\" + WideToUtf8(outside.wstring()),
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        records_.clear();
        write(outside, "original");
        // The source a plain join would use: dir\temp\..\victim.dll is dir\victim.dll.
        write(dir_ / "victim.dll", "replacement");
        prepare("ok.dll", "ok");
        writeRequest(json{{"need_replace_file_list", {{{"name", name}}, {{"name", "ok.dll"}}}}}.dump());
        run();

        EXPECT_EQ(test_support::ReadFileBytes(outside), "original");
        // "..\made\victim.dll" must not make its directory outside.
        EXPECT_FALSE(fs::exists(dir_.parent_path() / "made"));
        EXPECT_EQ(test_support::ReadFileBytes(dir_ / "ok.dll"), "ok");
        EXPECT_FALSE(fs::exists(request_));
        const json answer = response();
        EXPECT_EQ(answer["reportData"]["result"], 1);
        // 123 is ERROR_INVALID_NAME as a decimal string.
        EXPECT_EQ(answer["reportData"]["failCode"], "123");
        ASSERT_EQ(answer["failed_replace_file_list"].size(), 1u);
        EXPECT_EQ(answer["failed_replace_file_list"][0]["name"], name);
        EXPECT_EQ(answer["failed_replace_file_list"][0]["fail_err_code"], ERROR_INVALID_NAME);
        // One refusal per pass, six in all.
        EXPECT_EQ(moveErrors().size(), 6u);
    }
}

// Names that contain ".." only inside a longer segment, and the empty name, count as inside.
TEST(HotSwappingNameTest, SubdirectoriesStayAllowed)
{
    using launcher_common::HotSwapping::IsNameInsideDirectory;
    for (const char* name : {"a.dll", "sub\\x.dll", "sub/x.dll", "a\\.\\b.dll", "..a.dll", "a..dll", "sub\\..x\\y.dll",
                             "x\\\\y.dll", ""}) {
        EXPECT_TRUE(IsNameInsideDirectory(name)) << name;
    }
    // Rejected: any ".." segment, segments of only dots and spaces, drive letters, a colon stream
    // suffix, a rooted path and UNC or device prefixes.
    for (const char* name : {"..", "..\\x", "../x", "a\\..\\..\\x", "a/../x", "a\\..", "...\\x", ". .\\x", "C:\\x",
                             "C:x", "x.dll:stream", "\\x", "/x", "\\\\server\\share\\x", "\\\\?\\C:\\x", "\\\\.\\x"}) {
        EXPECT_FALSE(IsNameInsideDirectory(name)) << name;
    }
}

} // namespace
