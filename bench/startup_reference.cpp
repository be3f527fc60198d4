// The floor under the launcher's start-up: a GUI program that does only what no faithful launcher
// can avoid. It imports the same system libraries as launcher.exe, asks WMI for the video
// adapter's name the way the device snapshot does, and starts the main client from the version
// directory beside it with its own argument tail, without waiting. Nothing else: no configuration,
// no data tree, no registry, no log, no telemetry, no swap.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <wbemidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LauncherCommon/Common/ComOwners.h"
#include "startup_clock.h"

namespace {

// Functions of the system libraries the launcher imports and this program does not call
// otherwise: holding their addresses makes the loader map and bind the same libraries.
volatile const void* const kSameImports[] = {
    reinterpret_cast<const void*>(&RegOpenKeyExW),           // advapi32
    reinterpret_cast<const void*>(&CommandLineToArgvW),      // shell32
    reinterpret_cast<const void*>(&MessageBoxW),             // user32
    reinterpret_cast<const void*>(&GetFileVersionInfoSizeW), // version
};

// The name of the last video controller WMI lists; empty text when anything fails.
std::wstring VideoAdapterName()
{
    if (FAILED(CoInitialize(nullptr))) {
        return {};
    }
    std::wstring name;
    {
        launcher_common::ComPtr<IWbemLocator> locator;
        launcher_common::ComPtr<IWbemServices> services;
        launcher_common::ComPtr<IEnumWbemClassObject> objects;
        const launcher_common::UniqueBstr space(L"ROOT\\CIMV2");
        const launcher_common::UniqueBstr language(L"WQL");
        const launcher_common::UniqueBstr query(L"SELECT * FROM Win32_VideoController");
        if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                       locator.putVoid())) &&
            SUCCEEDED(locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                             services.put())) &&
            SUCCEEDED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                        RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)) &&
            SUCCEEDED(services->ExecQuery(language.get(), query.get(),
                                          WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                          objects.put()))) {
            for (;;) {
                launcher_common::ComPtr<IWbemClassObject> object;
                ULONG returned = 0;
                if (objects->Next(WBEM_INFINITE, 1, object.put(), &returned) != WBEM_S_NO_ERROR || returned == 0) {
                    break;
                }
                launcher_common::UniqueVariant value;
                if (SUCCEEDED(object->Get(L"Name", 0, value.put(), nullptr, nullptr)) && value.get().vt == VT_BSTR &&
                    value.get().bstrVal) {
                    name = value.get().bstrVal;
                }
            }
        }
    }
    CoUninitialize();
    return name;
}

// Each step is named after the launcher phase it corresponds to.
void WritePhases(double beforeEntry, double adapterMs, double launchMs)
{
    std::vector<wchar_t> path(MAX_PATH * 4, L'\0');
    if (GetEnvironmentVariableW(L"LAUNCHER_BENCH_PHASES", path.data(), static_cast<DWORD>(path.size())) == 0) {
        return;
    }
    char text[512];
    const int length = std::snprintf(text, sizeof(text),
                                     "{\"before_entry_ms\":%.4f,\"phases\":["
                                     "{\"name\":\"device snapshot (data-upload record)\",\"ms\":%.4f},"
                                     "{\"name\":\"launch\",\"ms\":%.4f}]}",
                                     beforeEntry, adapterMs, launchMs);
    if (FILE* file = _wfopen(path.data(), L"wb")) {
        std::fwrite(text, 1, static_cast<std::size_t>(length), file);
        std::fclose(file);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    const double beforeEntry = MillisecondsSinceProcessCreation();
    const void* volatile keep = kSameImports;
    (void)keep;

    std::vector<wchar_t> directory(MAX_PATH * 4, L'\0');
    GetModuleFileNameW(nullptr, directory.data(), static_cast<DWORD>(directory.size()));
    PathRemoveFileSpecW(directory.data());
    const std::wstring workingDirectory = directory.data();
    PathAppendW(directory.data(), LAUNCHER_PRODUCT_VERSION);
    PathAppendW(directory.data(), L"ZEV.exe");

    const double adapterStart = NowMs();
    VideoAdapterName();
    const double launchStart = NowMs();

    std::wstring commandLine = L"\"" + std::wstring(directory.data()) + L"\" " + (commandTail ? commandTail : L"");
    STARTUPINFOW startupInfo = {};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workingDirectory.c_str(),
                        &startupInfo, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const double launchEnd = NowMs();
    WritePhases(beforeEntry, launchStart - adapterStart, launchEnd - launchStart);
    return 0;
}
