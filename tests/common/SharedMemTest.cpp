/*
 * Tests for SharedMem, a named file mapping, and its MappedView, a window onto that mapping with
 * bounds-checked reads and writes. A test creates or attaches a mapping, maps views of all or part
 * of it, and checks both the bytes and the log records each step leaves. Test-support helpers
 * check whether a mapping still exists by its name, which shows when the last handle closes it.
 * SharedMem::close and a replacing create release the mapping, while detach hands the handle over
 * to the caller.
 */
#include "LauncherCommon/Common/SharedMem.h"

#include <windows.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KernelObjects.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "RecordingLogHandler.h"

using launcher_common::SharedMem;
using launcher_common::UniqueHandle;
using test_support::LogRecord;

namespace {

// The size is four 4096-byte pages plus 4 bytes, and it is 0x4004 in hex, so the whole-size view
// logs "length:4004". This shows the view keeps the requested length and does not round it up to
// whole pages.
constexpr std::uint32_t kSize = 16388;

// Each test gets its own unique object name and a fresh record list, so mappings and log lines
// from one test never reach another.
class SharedMemTest : public testing::Test {
protected:
    std::string name_ = test_support::UniqueObjectName("mem");
    std::shared_ptr<std::vector<LogRecord>> records_ = test_support::RecordLogs();
};

// Reads from offset 0 of the view. A failed read is marked as a test failure, but the buffer is
// still returned so the comparison that follows can report the bytes.
std::string ReadText(const SharedMem::MappedView& view, std::size_t size)
{
    std::string text(size, '\0');
    EXPECT_TRUE(view.read(text.data(), size, 0));
    return text;
}

TEST_F(SharedMemTest, SecondCreateOfANameOpensTheSameMemory)
{
    SharedMem first;
    ASSERT_TRUE(first.create(name_, kSize));
    SharedMem second;
    ASSERT_TRUE(second.create(name_, kSize));
    // The two objects hold different handles that name one kernel object, so a write through the
    // first view is seen through the second.
    EXPECT_NE(first.handle(), second.handle());

    SharedMem::MappedView writer = first.map(0, 0);
    ASSERT_TRUE(writer.isValid());
    // Writing the last 6 bytes checks that the second view spans the whole size, right up to its
    // last byte.
    EXPECT_TRUE(writer.write("shared", 6, kSize - 6));
    const SharedMem::MappedView reader = second.map(0, 0);
    std::string tail(6, '\0');
    EXPECT_TRUE(reader.read(tail.data(), 6, kSize - 6));
    EXPECT_EQ(tail, "shared");
}

TEST_F(SharedMemTest, WholeSizeViewLogsItsAddressAndHexLength)
{
    SharedMem memory;
    ASSERT_TRUE(memory.create(name_, kSize));
    // Cleared after create, so the one record checked below comes only from mapping the view.
    records_->clear();
    const SharedMem::MappedView view = memory.map(0, 0);
    ASSERT_TRUE(view.isValid());
    EXPECT_EQ(view.length(), kSize);
    ASSERT_EQ(records_->size(), 1U);
    EXPECT_EQ(records_->front().function, "launcher_common::SharedMem::MappedView::MappedView");
    EXPECT_EQ(records_->front().level, LogLevel::Info);
    EXPECT_TRUE(std::regex_match(records_->front().message,
                                 std::regex("File mapping view created, buf:0x[0-9A-F]{16}, length:4004")))
        << records_->front().message;

    const SharedMem::MappedView part = memory.map(0, 100);
    EXPECT_EQ(part.length(), 100U);
    // back() is the record from mapping the 100-byte part, and 100 is 0x64 in hex.
    EXPECT_TRUE(std::regex_search(records_->back().message, std::regex(", length:64$")));
}

TEST_F(SharedMemTest, CreatingAgainReplacesTheMapping)
{
    const std::string other = test_support::UniqueObjectName("mem");
    SharedMem memory;
    ASSERT_TRUE(memory.create(name_, kSize));
    {
        SharedMem::MappedView view = memory.map(0, 0);
        ASSERT_TRUE(view.write("old", 3, 0));
    }
    records_->clear();
    // Calling create on an object that already holds a mapping closes that mapping first and logs
    // the line checked below.
    ASSERT_TRUE(memory.create(other, 64));
    EXPECT_EQ(test_support::RecordLines(*records_),
              std::vector<std::string>{"2 launcher_common::SharedMem::create: File mapping created already, close it"});
    // The first mapping was closed with its last handle; the new one is fresh and of its own size.
    EXPECT_FALSE(test_support::MappingExists(name_));
    EXPECT_TRUE(test_support::MappingExists(other));
    const SharedMem::MappedView view = memory.map(0, 0);
    EXPECT_EQ(view.length(), 64U);
    // The bytes written to the old mapping do not appear in the new one, which starts zeroed.
    EXPECT_EQ(ReadText(view, 3), std::string(3, '\0'));
}

TEST_F(SharedMemTest, CreateFailsOnANameOfAnotherKind)
{
    const UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, Utf8ToWide(name_).c_str()));
    ASSERT_TRUE(event.valid());
    SharedMem memory;
    records_->clear();
    // CreateFileMappingW on a name that an event already holds fails with Win32 error 6
    // (ERROR_INVALID_HANDLE), which the log line carries, and no handle is kept.
    EXPECT_FALSE(memory.create(name_, kSize));
    EXPECT_EQ(memory.handle(), nullptr);
    EXPECT_EQ(test_support::RecordLines(*records_),
              std::vector<std::string>{"4 launcher_common::SharedMem::create: Failed to create file mapping:6"});
}

TEST_F(SharedMemTest, ViewAccessStaysInsideTheView)
{
    SharedMem memory;
    ASSERT_TRUE(memory.create(name_, 64));
    SharedMem::MappedView view = memory.map(0, 0);
    ASSERT_TRUE(view.isValid());
    const std::string ones(64, '\1');
    const std::string source(80, 'x');
    constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::size_t size;
        std::size_t offset;
        bool done;
    };
    const Case cases[] = {
        {64, 0, true},  {1, 63, true},  {10, 20, true},    {0, 1000, true},   {65, 0, false},
        {1, 64, false}, {2, 63, false}, {1, kHuge, false}, {kHuge, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes at " + std::to_string(c.offset));
        // The view is reset to all ones before each case, so every case starts from the same 64
        // bytes.
        ASSERT_TRUE(view.write(ones.data(), ones.size(), 0));
        EXPECT_EQ(view.write(source.data(), c.size, c.offset), c.done);
        std::string expected = ones;
        // A zero-size write succeeds even at offset 1000. It is kept out of replace, which would
        // throw at an offset past the end of the string.
        if (c.done && c.size > 0) {
            expected.replace(c.offset, c.size, source, 0, c.size);
        }
        EXPECT_EQ(ReadText(view, 64), expected);

        std::string copy(source.size(), '?');
        EXPECT_EQ(view.read(copy.data(), c.size, c.offset), c.done);
        // Bytes past the copied size stay '?'. A failed read, including the kHuge cases where size
        // plus offset overflows, touches no byte at all.
        EXPECT_EQ(copy.substr(c.done ? c.size : 0), std::string(source.size() - (c.done ? c.size : 0), '?'));
    }

    EXPECT_FALSE(view.write(nullptr, 1, 0));
    EXPECT_FALSE(view.read(nullptr, 1, 0));
    SharedMem::MappedView empty;
    char byte = 'x';
    EXPECT_FALSE(empty.write(&byte, 1, 0));
    EXPECT_FALSE(empty.read(&byte, 1, 0));
    EXPECT_EQ(byte, 'x');
}

TEST_F(SharedMemTest, MissingMappingGivesEmptyViews)
{
    SharedMem memory;
    records_->clear();
    EXPECT_FALSE(memory.map(0, 0).isValid());
    // A view built directly from a null handle logs from its own constructor, which adds the
    // second expected line.
    EXPECT_FALSE(SharedMem::MappedView(nullptr, 0, 16).isValid());
    EXPECT_EQ(test_support::RecordLines(*records_),
              (std::vector<std::string>{
                  "4 launcher_common::SharedMem::map: Invalid file mapping handle",
                  "4 launcher_common::SharedMem::MappedView::MappedView: Invalid file mapping handle",
              }));

    // A view beyond the mapping cannot be mapped.
    ASSERT_TRUE(memory.create(name_, 4096));
    records_->clear();
    // 1 << 20 bytes is far larger than the 4096-byte mapping, so mapping fails and the view
    // reports length 0.
    const SharedMem::MappedView beyond = memory.map(0, 1 << 20);
    EXPECT_FALSE(beyond.isValid());
    EXPECT_EQ(beyond.length(), 0U);
    ASSERT_EQ(records_->size(), 1U);
    EXPECT_TRUE(records_->front().message.starts_with("Failed to map view of file:")) << records_->front().message;
}

TEST_F(SharedMemTest, ViewsMoveTheirMapping)
{
    SharedMem memory;
    ASSERT_TRUE(memory.create(name_, 64));
    SharedMem::MappedView source = memory.map(0, 0);
    ASSERT_TRUE(source.write("abc", 3, 0));
    SharedMem::MappedView moved(std::move(source));
    EXPECT_FALSE(source.isValid());
    EXPECT_EQ(source.length(), 0U);
    EXPECT_EQ(ReadText(moved, 3), "abc");

    // The target first holds a 16-byte view. After move assignment it takes the source's 64-byte
    // view and the data in it.
    SharedMem::MappedView target = memory.map(0, 16);
    target = std::move(moved);
    EXPECT_FALSE(moved.isValid());
    EXPECT_EQ(target.length(), 64U);
    EXPECT_EQ(ReadText(target, 3), "abc");
}

TEST_F(SharedMemTest, AttachAndDetachHandOwnershipOver)
{
    SharedMem memory;
    ASSERT_TRUE(memory.create(name_, 64));
    HANDLE held = memory.handle();
    records_->clear();
    EXPECT_FALSE(memory.attach(nullptr));
    EXPECT_FALSE(memory.attach(INVALID_HANDLE_VALUE));
    // A rejected attach leaves the handle the object already held in place.
    EXPECT_EQ(memory.handle(), held);
    EXPECT_EQ(test_support::RecordLines(*records_),
              std::vector<std::string>(2, "4 launcher_common::SharedMem::attach: Invalid file mapping handle"));

    // Detached, the handle is the caller's: still open, and closed by nobody else.
    HANDLE detached = memory.detach();
    EXPECT_EQ(detached, held);
    EXPECT_EQ(memory.handle(), nullptr);
    EXPECT_TRUE(test_support::MappingExists(name_));

    SharedMem adopter;
    ASSERT_TRUE(adopter.attach(detached));
    // Attaching the handle the object already holds still succeeds, and it is not closed.
    // Otherwise the map and the last-handle check below would fail.
    ASSERT_TRUE(adopter.attach(detached)) << "adopting the held handle again must not close it";
    EXPECT_TRUE(adopter.map(0, 64).isValid());
    adopter.close();
    EXPECT_FALSE(test_support::MappingExists(name_)) << "the adopter owned the last handle";
}

TEST_F(SharedMemTest, ClosingNothingWarns)
{
    {
        SharedMem never;
    }
    SharedMem memory;
    ASSERT_TRUE(memory.create(name_, 64));
    memory.close();
    memory.close();
    EXPECT_FALSE(test_support::MappingExists(name_));
    // The two lines match destroying never, which held no handle, and the second close. The first
    // close releases the mapping without a line.
    EXPECT_EQ(test_support::RecordLines(*records_),
              std::vector<std::string>(2, "3 launcher_common::SharedMem::close: Invalid file mapping handle"));
}

} // namespace
