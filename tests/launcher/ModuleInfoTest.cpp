#include "startup/ModuleInfo.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "VersionResource.h"

namespace {

const std::filesystem::path kLauncher = test_support::HostPath(LAUNCHER_EXE_PATH);
const std::filesystem::path kStandIn = test_support::HostPath(ZEV_STANDIN_EXE_PATH);

TEST(ModuleInfoTest, ModulePathIsTheRunningExecutable)
{
    const std::filesystem::path path = QueryModuleFilePath();
    EXPECT_EQ(path.parent_path(), test_support::ExecutableDirectory());
    EXPECT_EQ(path.filename(), L"launcher_program_tests.exe");
}

TEST(ModuleInfoTest, ProductVersionNotFileVersion)
{
    EXPECT_EQ(QueryProductVersion(kLauncher.wstring()), L"" LAUNCHER_PRODUCT_VERSION);
}

// Each failure returns after its error box, which comes back at once without a display.
TEST(ModuleInfoTest, NoVersionGivesEmptyText)
{
    test_support::TempDir dir;
    EXPECT_EQ(QueryProductVersion(kStandIn.wstring()), L""); // no version resource
    EXPECT_EQ(QueryProductVersion((dir / L"missing.exe").wstring()), L"");

    // A version resource without fixed file information has no numbers to read.
    const std::filesystem::path bare = dir / L"bare.exe";
    std::filesystem::copy_file(kStandIn, bare);
    ASSERT_TRUE(WriteVersionResourceWithoutFixedInfo(bare));
    EXPECT_EQ(QueryProductVersion(bare.wstring()), L"");
}

struct Box {
    int stage;
    int step;
    DWORD lastError;
};

// An error box that notes its codes and the last error it would show.
ShowErrorBoxFunction RecordBoxes(std::vector<Box>& boxes)
{
    return [&boxes](int stage, int step, const std::wstring&) { boxes.push_back({stage, step, GetLastError()}); };
}

// A module path of the given length.
std::wstring LongPath(std::size_t length)
{
    const std::wstring head = L"C:\\Games\\";
    const std::wstring tail = L"\\launcher.exe";
    return head + std::wstring(length - head.size() - tail.size(), L'd') + tail;
}

// Each buffer too small for the path is followed by a larger one until the whole path fits.
TEST(ModuleInfoTest, LongModulePathIsReadInALargerBuffer)
{
    const struct {
        std::size_t length;
        bool terminated; // false: cut short without terminator or error code, as older systems do
        std::vector<DWORD> sizes;
    } cases[] = {
        {259, true, {260}},
        {260, true, {260, 520}},
        {1000, true, {260, 520, 780, 1040}},
        {300, false, {260, 520}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.terminated ? "" : " unterminated"));
        const std::wstring path = LongPath(c.length);
        std::vector<DWORD> sizes;
        std::vector<Box> boxes;
        ModulePathCalls calls;
        calls.getModuleFileName = [&](HMODULE, LPWSTR buffer, DWORD size) -> DWORD {
            sizes.push_back(size);
            if (path.size() < size) {
                std::copy(path.begin(), path.end(), buffer);
                buffer[path.size()] = L'\0';
                return static_cast<DWORD>(path.size());
            }
            const std::size_t kept = c.terminated ? size - 1 : size;
            std::copy(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(kept), buffer);
            if (c.terminated) {
                buffer[kept] = L'\0';
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
            }
            return size;
        };
        calls.showErrorBox = RecordBoxes(boxes);
        EXPECT_EQ(QueryModuleFilePath(calls), path);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST(ModuleInfoTest, FailedModulePathQueryShowsTheFirstBox)
{
    std::vector<Box> boxes;
    ModulePathCalls calls;
    calls.getModuleFileName = [](HMODULE, LPWSTR, DWORD) -> DWORD {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    };
    calls.showErrorBox = RecordBoxes(boxes);
    EXPECT_EQ(QueryModuleFilePath(calls), L"");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].stage, 0);
    EXPECT_EQ(boxes[0].step, 0);
    EXPECT_EQ(boxes[0].lastError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Each failure shows the box of its own step, with the failed call's code as the last error.
TEST(ModuleInfoTest, EachVersionFailureNamesItsStageAndStep)
{
    test_support::TempDir dir;
    const std::filesystem::path bare = dir / L"bare.exe";
    std::filesystem::copy_file(kStandIn, bare);
    ASSERT_TRUE(WriteVersionResourceWithoutFixedInfo(bare));

    std::vector<Box> boxes;
    VersionQueryCalls recording;
    recording.showErrorBox = RecordBoxes(boxes);
    VersionQueryCalls unreadable = recording;
    unreadable.getFileVersionInfo = [](LPCWSTR, DWORD, DWORD, LPVOID) {
        SetLastError(ERROR_LOCK_VIOLATION);
        return FALSE;
    };
    struct Case {
        std::filesystem::path path;
        const VersionQueryCalls& calls;
        int step;
    };
    const Case cases[] = {
        {dir / L"missing.exe", recording, 0},
        {kStandIn, recording, 0}, // no version resource at all
        {kLauncher, unreadable, 1},
        {bare, recording, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " step " + std::to_string(c.step));
        boxes.clear();
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(QueryProductVersion(c.path.wstring(), c.calls), L"");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].stage, 1);
        EXPECT_EQ(boxes[0].step, c.step);
        if (c.step == 0) {
            EXPECT_NE(boxes[0].lastError, static_cast<DWORD>(ERROR_SUCCESS));
        } else if (c.step == 1) {
            EXPECT_EQ(boxes[0].lastError, static_cast<DWORD>(ERROR_LOCK_VIOLATION));
        }
    }

    boxes.clear();
    EXPECT_EQ(QueryProductVersion(kLauncher.wstring(), recording), L"" LAUNCHER_PRODUCT_VERSION);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
