/*
 * Drives LaunchProcess through injected system calls that record their arguments and fail on
 * demand. The tests check how the program path is quoted into the command line, how the working
 * directory is passed and that the child's handles are closed. They also check the fallback to an
 * elevated shell launch, and which error box each failure shows. calls() builds a fresh
 * LaunchSystemCalls bound to the fixture's fields, so a test sets createError_ or shellError_
 * first and reads creates_, shells_ and boxes_ afterwards.
 */
#include "startup/LaunchProcess.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/Win32Error.h"
#include "TestSupport.h"

namespace {

// The system's ERROR_ELEVATION_REQUIRED, written out: the fake answers what Windows answers, not
// whatever the code under test compares with.
constexpr DWORD kElevationRequired = 740;

// One request to show an error box; lastError is read at the moment of the request, so it is the
// code the box would format.
struct ShownBox {
    int stage;
    int step;
    std::wstring detail;
    DWORD lastError;
};

// What process creation was given, with pointers reduced to null checks and the startup info to
// its size field.
struct CreateCall {
    bool applicationNameNull;
    std::wstring commandLine;
    bool securityNull;
    BOOL inheritHandles;
    DWORD flags;
    bool environmentNull;
    std::optional<std::wstring> directory;
    DWORD startupInfoSize;
};

// The SHELLEXECUTEINFOW fields as passed; parameters and directory are nullopt where the pointer
// was null.
struct ShellCall {
    DWORD size;
    ULONG mask;
    HWND window;
    std::wstring verb;
    std::wstring file;
    std::optional<std::wstring> parameters;
    std::optional<std::wstring> directory;
    int show;
    std::wstring className;
};

// Maps a null pointer to nullopt, so tests can tell a null pointer from an empty string.
std::optional<std::wstring> Text(const wchar_t* text)
{
    return text ? std::optional<std::wstring>(text) : std::nullopt;
}

// System calls that record what they were given and answer as the test says: createError or
// shellError 0 means success.
class LaunchProcessTest : public ::testing::Test {
protected:
    LaunchSystemCalls calls()
    {
        LaunchSystemCalls calls;
        calls.createProcess = [this](LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                     LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                     LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
            // The command line is copied into a std::wstring at once, since CreateProcessW may
            // write into that buffer.
            creates_.push_back({application == nullptr, commandLine, process == nullptr && thread == nullptr, inherit,
                                flags, environment == nullptr, Text(directory), startup->cb});
            if (createError_ != 0) {
                // Setting the last error before returning FALSE lets the code under test read it
                // through GetLastError, as with the real call.
                SetLastError(createError_);
                return FALSE;
            }
            // Stand-ins for the child's handles, so the test can see that they were closed.
            info->hProcess = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            info->hThread = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            // Kept so the test can check, after LaunchProcess returns, that both handles were
            // closed.
            childHandles_ = {info->hProcess, info->hThread};
            return TRUE;
        };
        calls.shellExecuteEx = [this](SHELLEXECUTEINFOW* info) {
            shells_.push_back({info->cbSize, info->fMask, info->hwnd, info->lpVerb, info->lpFile,
                               Text(info->lpParameters), Text(info->lpDirectory), info->nShow, info->lpClass});
            if (shellError_ != 0) {
                SetLastError(shellError_);
                return FALSE;
            }
            return TRUE;
        };
        calls.showErrorBox = [this](int stage, int step, const std::wstring& detail) {
            // The box records whatever error is current when it is asked to show, which is what
            // the real box would format.
            boxes_.push_back({stage, step, detail, GetLastError()});
        };
        return calls;
    }

    DWORD createError_ = 0;
    DWORD shellError_ = 0;
    std::vector<CreateCall> creates_;
    std::vector<ShellCall> shells_;
    std::vector<ShownBox> boxes_;
    std::vector<HANDLE> childHandles_;
};

TEST_F(LaunchProcessTest, StartsWithQuotedPathAndClosesChildHandles)
{
    const int result = LaunchProcess(L"C:\\Games\\ZEV\\3.12.0.2187\\ZEV.exe", L"url=\"zev://a b\"  x ",
                                     L"C:\\Games\\ZEV", calls());
    EXPECT_EQ(result, 0);
    ASSERT_EQ(creates_.size(), 1u);
    const CreateCall& call = creates_[0];
    EXPECT_TRUE(call.applicationNameNull);
    // The arguments, with their quoted value, doubled blank and trailing blank, follow the quoted
    // path and one space unchanged.
    EXPECT_EQ(call.commandLine, L"\"C:\\Games\\ZEV\\3.12.0.2187\\ZEV.exe\" url=\"zev://a b\"  x ");
    EXPECT_TRUE(call.securityNull);
    EXPECT_FALSE(call.inheritHandles);
    EXPECT_EQ(call.flags, 0u);
    EXPECT_TRUE(call.environmentNull);
    EXPECT_EQ(call.directory, L"C:\\Games\\ZEV");
    EXPECT_EQ(call.startupInfoSize, sizeof(STARTUPINFOW));
    EXPECT_TRUE(shells_.empty());
    EXPECT_TRUE(boxes_.empty());
    // GetHandleInformation fails on a closed handle, so success here means a child handle was
    // leaked.
    for (HANDLE handle : childHandles_) {
        DWORD flags = 0;
        EXPECT_FALSE(GetHandleInformation(handle, &flags)) << "child handle left open";
    }
}

TEST_F(LaunchProcessTest, EmptyArgumentsKeepTheBlank)
{
    EXPECT_EQ(LaunchProcess(L"C:\\a\\ZEV.exe", L"", L"C:\\a", calls()), 0);
    ASSERT_EQ(creates_.size(), 1u);
    // Even with no arguments, one space follows the quoted path.
    EXPECT_EQ(creates_[0].commandLine, L"\"C:\\a\\ZEV.exe\" ");
}

TEST_F(LaunchProcessTest, ElevationGoesThroughTheShell)
{
    // Creation failing for lack of elevation sends the launch to ShellExecuteEx with the runas
    // verb.
    createError_ = kElevationRequired;
    EXPECT_EQ(LaunchProcess(L"C:\\a\\ZEV.exe", L"data=x \"y z\"", L"C:\\a", calls()), 0);
    ASSERT_EQ(shells_.size(), 1u);
    const ShellCall& call = shells_[0];
    EXPECT_EQ(call.size, sizeof(SHELLEXECUTEINFOW));
    EXPECT_EQ(call.mask, 0x4401u);
    EXPECT_EQ(call.window, nullptr);
    EXPECT_EQ(call.verb, L"runas");
    EXPECT_EQ(call.file, L"C:\\a\\ZEV.exe");
    EXPECT_EQ(call.parameters, L"data=x \"y z\"");
    EXPECT_EQ(call.directory, L"C:\\a");
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
    EXPECT_EQ(call.className, L"exefile");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LaunchProcessTest, ElevationWithoutArgumentsPassesNoParameters)
{
    createError_ = kElevationRequired;
    // Empty arguments and an empty directory reach the shell as null pointers, not as empty
    // strings.
    EXPECT_EQ(LaunchProcess(L"C:\\a\\ZEV.exe", L"", L"", calls()), 0);
    ASSERT_EQ(shells_.size(), 1u);
    EXPECT_EQ(shells_[0].parameters, std::nullopt);
    EXPECT_EQ(shells_[0].directory, std::nullopt);
}

// How each failure ends: the declined elevation prompt is not an error; the others show the box
// of their step with the failing call's error code and the command line.
TEST_F(LaunchProcessTest, FailuresAndTheirBoxes)
{
    struct Case {
        DWORD createError;
        DWORD shellError;
        int result;
        std::optional<int> boxStep;
        DWORD boxError;
    };
    // A declined elevation prompt returns 0 with no box; any other shell failure shows step 1, and
    // any creation failure other than elevation shows step 0 without trying the shell.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 0, -1, 0, ERROR_FILE_NOT_FOUND},
        {ERROR_ACCESS_DENIED, 0, -1, 0, ERROR_ACCESS_DENIED},
        {kElevationRequired, ERROR_CANCELLED, 0, std::nullopt, 0},
        {kElevationRequired, ERROR_FILE_NOT_FOUND, -1, 1, ERROR_FILE_NOT_FOUND},
        {kElevationRequired, ERROR_ACCESS_DENIED, -1, 1, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "create " << c.createError << ", shell " << c.shellError);
        createError_ = c.createError;
        shellError_ = c.shellError;
        // creates_ is not cleared between cases, since each case checks only the shell calls and
        // boxes.
        boxes_.clear();
        shells_.clear();
        EXPECT_EQ(LaunchProcess(L"C:\\a\\ZEV.exe", L"x", L"C:\\a", calls()), c.result);
        EXPECT_EQ(shells_.size(), c.createError == kElevationRequired ? 1u : 0u);
        if (!c.boxStep) {
            EXPECT_TRUE(boxes_.empty());
            continue;
        }
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].stage, 2);
        EXPECT_EQ(boxes_[0].step, *c.boxStep);
        EXPECT_EQ(boxes_[0].detail, L"\"C:\\a\\ZEV.exe\" x");
        EXPECT_EQ(boxes_[0].lastError, c.boxError);
    }
}

// The real process creation of a missing program: the box reads "[2-0]", the system text for a
// file that cannot be found, and the quoted command line.
TEST_F(LaunchProcessTest, MissingProgramShowsTheLaunchBox)
{
    test_support::TempDir dir;
    const std::wstring program = (dir / L"ZEV.exe").wstring();
    LaunchSystemCalls real = calls();
    // Only process creation is real; the box request is still recorded, so the test can rebuild
    // its text with ErrorBoxText.
    real.createProcess = CreateProcessW;
    // The temporary directory holds no ZEV.exe, so creation fails with file not found and
    // LaunchProcess returns -1.
    EXPECT_EQ(LaunchProcess(program, L"url=\"zev://a b\"", dir.path().wstring(), real), -1);
    ASSERT_EQ(boxes_.size(), 1u);
    const ShownBox& box = boxes_[0];
    EXPECT_EQ(box.lastError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ErrorBoxText(box.stage, box.step, box.lastError, box.detail),
              L"[2-0]" + FormatWin32Error(ERROR_FILE_NOT_FOUND) + L"\"" + program + L"\" url=\"zev://a b\"");
}

} // namespace
