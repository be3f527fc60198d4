// Answers one question about a fresh process and writes the answer, one UTF-16 line per item, to
// the file named first:
//   probe OUT appdir REQUEST...  GetApplicationDirectory for each request in turn; a request is
//                                "x" followed by its UTF-8 bytes in hex, so any bytes get through
//   probe OUT module             GetModulePath, GetModuleName, GetModuleVersion, the process id
//   probe OUT launch ARG...      the launch parameters after the application object is built
//   probe OUT traceid            the telemetry bridge's launch trace id, asked for twice
//   probe OUT config APPDIR NAME the variable NAME as the process was given it ("absent", or "="
//                                and its value), then whether the configuration in APPDIR is
//                                initialised and the environment flag of the published model
//   probe OUT telemetry APPDIR   fixes the application directory, initialises the telemetry
//                                bridge there, starts the log-event service and leaves the
//                                rest to the process's exit
//   probe OUT logqueue DIR N NAME  starts the file log in DIR, writes N info records "record i",
//                                storing i as a 32-bit number in the shared memory NAME after
//                                record i is handed over, and shuts the log down
//   probe OUT logtogether DIR N EVENT [QUEUED]  starts the file log in DIR, waits for the event
//                                EVENT to be set (so that several probes write at once), writes N
//                                info records "record i", sets the event QUEUED when one is named
//                                (every record is handed over to the log's writer then) and shuts
//                                the log down
//   probe OUT logpaced DIR N EVENT  as logtogether, but each record only once the one before has
//                                reached the end of launcher.log, so each is written on its own
//   probe OUT loglock FILE EVENT  takes the lock of the log file FILE, sets the event EVENT and
//                                waits, holding it, until it is killed; answers only when it could
//                                not take the lock
//   probe OUT stackguard         the stack-protector canary of this process, in hex
//   probe OUT overrun N          writes N bytes 'x' into a protected 16-byte stack buffer and
//                                answers its first byte; past its end the canary check ends the
//                                process before it answers
//   probe OUT crash [CODE]       writes through a null pointer, an exception nothing handles; with
//                                CODE (hex) raises that exception instead, which nothing handles
//   probe OUT threadcrash [CODE] starts a thread and waits for its end, then crashes as crash does
//   probe OUT throw              starts a thread and waits for its end, then throws a C++ exception
//                                through a frame with clean-up work, catches it and answers
//                                "caught"
//   probe OUT hang               never ends
//   probe OUT save PATH HEX ENDAT  saves the bytes HEX (hex digits) to PATH, counting the steps that
//                                change the disk (writes, cuts, renames); ends the process with
//                                exit code 9 just before step ENDAT (0: never) and otherwise
//                                answers the number of steps and whether the save succeeded
// A caller that cannot wait for the process itself (one started through Wine's own loader) names
// an event in LAUNCHER_PROBE_DONE_EVENT, which is set once the answers are written.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ApplicationBase.h"
#include "LauncherCommon/Base/LogEventReporter.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/AtomicFileCalls.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogFileLock.h"
#include "LauncherCommon/Common/LogHandler.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/SharedMem.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/Version.h"

extern "C" void* __stack_chk_guard;

namespace {

// The only protected function of this program (it is built with -fstack-protector-explicit).
__attribute__((stack_protect, noinline)) wchar_t FillStackBuffer(std::size_t length)
{
    volatile char buffer[16] = {};
    for (std::size_t i = 0; i < length; ++i) {
        buffer[i] = 'x';
    }
    return static_cast<wchar_t>(buffer[0]);
}

std::string FromHex(const std::wstring& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(WideToUtf8(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// "absent", or "=" and the value; a variable that is set but empty gives 0 without an error.
std::wstring EnvironmentVariable(const wchar_t* name)
{
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? L"absent" : L"=";
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return L"=" + value;
}

// Waits, a minute at the most, until the file ends with text.
void WaitForLogEnd(const std::wstring& path, const std::string& text)
{
    for (int tries = 0; tries < 6000; ++tries, Sleep(10)) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary | std::ios::ate);
        const std::streamoff size = in.tellg();
        if (size < static_cast<std::streamoff>(text.size())) {
            continue;
        }
        std::string end(text.size(), '\0');
        in.seekg(size - static_cast<std::streamoff>(text.size()));
        if (in.read(end.data(), static_cast<std::streamsize>(end.size())) && end == text) {
            return;
        }
    }
}

// The save's steps, each ending the process first when it is the one to end at.
AtomicFileCalls EndingAtStep(unsigned endAt, unsigned& steps)
{
    const auto step = [endAt, &steps] {
        if (++steps == endAt) {
            TerminateProcess(GetCurrentProcess(), 9);
        }
    };
    AtomicFileCalls calls;
    calls.writeFile = [step](HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
        step();
        return WriteFile(file, buffer, size, written, overlapped);
    };
    calls.setEndOfFile = [step](HANDLE file) {
        step();
        return SetEndOfFile(file);
    };
    calls.renameFile = [step](HANDLE file, LPCWSTR newName) {
        step();
        return RenameOpenFile(file, newName);
    };
    return calls;
}

std::vector<std::wstring> Answer(const std::wstring& question, int count, wchar_t** requests)
{
    std::vector<std::wstring> lines;
    if (question == L"appdir") {
        for (int i = 0; i < count; ++i) {
            lines.push_back(GetApplicationDirectory(FromHex(std::wstring(requests[i]).substr(1))));
        }
    } else if (question == L"module") {
        lines.push_back(GetModulePath());
        lines.push_back(Utf8ToWide(GetModuleName()));
        lines.push_back(Utf8ToWide(GetModuleVersion().toString()));
        lines.push_back(std::to_wstring(GetCurrentProcessId()));
    } else if (question == L"launch") {
        launcher_common::ApplicationBase application;
        lines.push_back(Utf8ToWide(GetLaunchParams().dump()));
    } else if (question == L"traceid") {
        lines.push_back(Utf8ToWide(launcher_common::TelemetryManager::instance().launchTraceId()));
        lines.push_back(Utf8ToWide(launcher_common::TelemetryManager::instance().launchTraceId()));
    } else if (question == L"config" && count == 2) {
        lines.push_back(EnvironmentVariable(requests[1]));
        const bool initialised = launcher_common::AppConfigManager::initialize(WideToUtf8(requests[0]));
        lines.push_back(initialised ? L"initialised" : L"failed");
        lines.push_back(launcher_common::AppConfigManager::getModel().App.EnvironmentFlag ? L"true" : L"false");
    } else if (question == L"telemetry" && count == 1) {
        GetApplicationDirectory(WideToUtf8(requests[0]));
        launcher_common::TelemetryManager::instance().initEnv("modules", 0, 1);
        LogEventReporter::instance().startService();
        lines.push_back(L"initialised");
    } else if (question == L"logqueue" && count == 3) {
        launcher_common::SharedMem progress;
        launcher_common::SharedMem::MappedView handedOver;
        if (progress.create(WideToUtf8(requests[2]), sizeof(std::uint32_t))) {
            handedOver = progress.map(0, sizeof(std::uint32_t));
        }
        LogSettings::init(requests[0], LogLevel::Info, nullptr);
        const auto records = static_cast<std::uint32_t>(std::stoul(requests[1]));
        for (std::uint32_t i = 1; i <= records; ++i) {
            LOG_INFO << "record " << i;
            handedOver.write(&i, sizeof(i), 0);
        }
        LogSettings::shutdown();
        lines.push_back(std::to_wstring(records));
    } else if ((question == L"logtogether" && (count == 3 || count == 4)) || (question == L"logpaced" && count == 3)) {
        LogSettings::init(requests[0], LogLevel::Info, nullptr);
        const launcher_common::UniqueHandle start(OpenEventW(SYNCHRONIZE, FALSE, requests[2]));
        if (start.valid()) {
            WaitForSingleObject(start.get(), 60000);
        }
        const auto records = static_cast<std::uint32_t>(std::stoul(requests[1]));
        for (std::uint32_t i = 1; i <= records; ++i) {
            LOG_INFO << "record " << i;
            if (question == L"logpaced") {
                WaitForLogEnd(std::wstring(requests[0]) + L"\\launcher.log", "record " + std::to_string(i) + "\r\n");
            }
        }
        if (count == 4) {
            const launcher_common::UniqueHandle queued(OpenEventW(EVENT_MODIFY_STATE, FALSE, requests[3]));
            SetEvent(queued.get());
        }
        LogSettings::shutdown();
        lines.push_back(start.valid() ? L"started together" : L"no start event");
    } else if (question == L"loglock" && count == 2) {
        LogFileLock lock(requests[0]);
        const launcher_common::UniqueHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, requests[1]));
        if (lock.take() && lock.held() && held.valid()) {
            SetEvent(held.get());
            Sleep(INFINITE);
        }
        lines.push_back(L"not held");
    } else if (question == L"stackguard") {
        wchar_t hex[17] = {};
        std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(__stack_chk_guard)));
        lines.push_back(hex);
    } else if (question == L"crash" || question == L"threadcrash") {
        if (question == L"threadcrash") {
            std::thread([] {}).join();
        }
        if (count == 1) {
            RaiseException(std::wcstoul(requests[0], nullptr, 16), EXCEPTION_NONCONTINUABLE, 0, nullptr);
        }
        *static_cast<volatile int*>(nullptr) = 1;
    } else if (question == L"throw") {
        // A thread of its own first, as the file log's writer is in the launcher.
        std::thread([] {}).join();
        try {
            const std::string kept(64, 'k');
            throw std::runtime_error(kept);
        } catch (const std::runtime_error&) {
            lines.push_back(L"caught");
        }
    } else if (question == L"hang") {
        Sleep(INFINITE);
    } else if (question == L"save" && count == 3) {
        unsigned steps = 0;
        const AtomicFileCalls calls = EndingAtStep(static_cast<unsigned>(std::stoul(requests[2])), steps);
        const bool saved = WriteFileAtomically(requests[0], FromHex(requests[1]), calls);
        lines.push_back(std::to_wstring(steps));
        lines.push_back(saved ? L"saved" : L"failed");
    } else if (question == L"overrun" && count == 1) {
        lines.push_back(std::wstring(1, FillStackBuffer(std::stoul(requests[0]))));
    }
    return lines;
}

void SignalDone()
{
    wchar_t name[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"LAUNCHER_PROBE_DONE_EVENT", name, MAX_PATH) == 0) {
        return;
    }
    const launcher_common::UniqueHandle done(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    if (done.valid()) {
        SetEvent(done.get());
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        return 2;
    }
    std::wstring text;
    for (const std::wstring& line : Answer(argv[2], argc - 3, argv + 3)) {
        text += line + L'\n';
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
    out.close();
    SignalDone();
    return out ? 0 : 1;
}
