/*
 * Starts child programs for tests and gathers what they report. StartProgram launches one and
 * hands back its process handle. RunProgram builds on it, waits at most kHangGuardMs and gives the
 * exit code. AskProgram puts an answer file from a fresh TempDir first on the command line, runs
 * the program through RunProgram, then decodes that file with ReadAnswers while the directory is
 * still in scope. HostPath turns build-machine paths into the drive view the Windows programs see.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "TestSupport.h"

namespace test_support {

std::filesystem::path HostPath(const std::string& path)
{
    std::wstring windows = std::filesystem::path(path).wstring();
    if (!windows.empty() && (windows[0] == L'/' || windows[0] == L'\\')) {
        // A rooted path with no drive, such as "/build/key.pem", becomes "Z:/build/key.pem", and
        // make_preferred then gives "Z:\build\key.pem".
        windows = L"Z:" + windows;
    }
    return std::filesystem::path(windows).make_preferred();
}

launcher_common::UniqueHandle StartProgram(const std::filesystem::path& program, const std::wstring& arguments,
                                           const std::filesystem::path& workingDirectory)
{
    // The path is quoted so that spaces in it stay one argument. CreateProcessW may write into
    // this buffer, hence a mutable std::wstring.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << WideToUtf8(program.wstring()) << ": " << Win32ErrorText(GetLastError());
        return {};
    }
    // The thread handle is not needed; wrapping it closes it on return so it does not leak.
    const launcher_common::UniqueHandle thread(process.hThread);
    return launcher_common::UniqueHandle(process.hProcess);
}

long RunProgram(const std::filesystem::path& program, const std::wstring& arguments,
                const std::filesystem::path& workingDirectory)
{
    const launcher_common::UniqueHandle child = StartProgram(program, arguments, workingDirectory);
    if (!child.valid()) {
        return -1;
    }
    // A timeout or a failed wait both count as not ended; the child is not terminated here.
    if (WaitForSingleObject(child.get(), kHangGuardMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << WideToUtf8(program.wstring()) << " did not end";
        return -1;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(child.get(), &exitCode);
    return static_cast<long>(exitCode);
}

std::vector<std::wstring> AskProgram(const std::filesystem::path& program, const std::wstring& arguments)
{
    const TempDir dir;
    const std::filesystem::path answers = dir / L"answers.txt";
    // The quoted answer path is the first argument, as the answering programs expect.
    EXPECT_EQ(RunProgram(program, L"\"" + answers.wstring() + L"\" " + arguments), 0);
    return ReadAnswers(answers);
}

std::vector<std::wstring> ReadAnswers(const std::filesystem::path& answers)
{
    const std::string bytes = ReadFileBytes(answers);
    // The bytes are read as UTF-16 with no byte-order mark check; an odd final byte is dropped by
    // the division.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    std::vector<std::wstring> lines;
    // Only text ended by '\n' makes a line, so "a\nb" gives just "a".
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

} // namespace test_support
