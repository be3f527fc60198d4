#include "LauncherCommon/Common/LogFileLock.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>

#include "LauncherCommon/Common/FinalPath.h"
#include "LauncherCommon/Common/Paths.h"

namespace {

// The directory as the system resolves it: its device path, long names, the case it is stored
// in. A directory that cannot be opened falls back to its full path, which only case, separators
// and ".." do not change.
std::wstring ResolvedDirectory(const std::wstring& directory)
{
    const launcher_common::UniqueHandle handle(CreateFileW(directory.c_str(), 0,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.valid()) {
        for (const DWORD volumeName : {VOLUME_NAME_NT, VOLUME_NAME_DOS}) {
            std::wstring resolved = GetFinalPath(handle.get(), volumeName);
            if (!resolved.empty()) {
                return resolved;
            }
        }
    }
    const std::wstring full = GetFullPath(directory);
    return full.empty() ? directory : full;
}

} // namespace

// Kernel object names may not hold a backslash and are limited in length: the FNV-1a hash of the
// upper-cased resolved path stands for it.
std::wstring LogFileLock::nameFor(const std::wstring& path)
{
    const std::filesystem::path file(path);
    std::wstring key = ResolvedDirectory(file.parent_path().wstring()) + L"\\" + file.filename().wstring();
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    std::uint64_t hash = 14695981039346656037ULL;
    for (const wchar_t c : key) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
    }
    wchar_t name[64] = {};
    std::swprintf(name, 64, L"Local\\launcher-log-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

LogFileLock::Mutex LogFileLock::named(const std::wstring& name)
{
    Mutex mutex;
    mutex.handle.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
    mutex.turns = launcher_common::SharedCount(name + L"-turns");
    return mutex;
}

LogFileLock::LogFileLock(const std::wstring& path)
{
    const std::wstring name = nameFor(path);
    file_ = named(name);
    pastStuckHolder_ = named(name + L"-past-stuck-holder");
}

bool LogFileLock::take()
{
    if (file_.held || pastStuckHolder_.held) {
        return file_.held;
    }
    if (!file_.handle.valid()) {
        return true;
    }
    while (!take(file_)) {
        // The count is read under the second lock: a holder takes that lock after its turn is
        // counted, so a turn that finds the count unmoved ends before a next holder writes.
        take(pastStuckHolder_);
        if (file_.pastItsHolder()) {
            return false;
        }
        // The holder waited out has let go: the lock is waited for as usual again. (A mutex this
        // thread took a moment ago is given back without fail.)
        release(pastStuckHolder_);
    }
    // A turn past a stuck holder that is under way ends before this one writes.
    if (take(pastStuckHolder_)) {
        release(pastStuckHolder_);
    }
    return true;
}

unsigned long LogFileLock::release()
{
    const unsigned long fileError = release(file_);
    const unsigned long pastError = release(pastStuckHolder_);
    return fileError != ERROR_SUCCESS ? fileError : pastError;
}

bool LogFileLock::take(Mutex& mutex)
{
    if (!mutex.handle.valid()) {
        return false;
    }
    const bool onlyTry = mutex.pastItsHolder();
    // Read before the wait: a count that moves during a wait that runs out means the lock changed
    // hands, so its holder is not stuck and the lock is waited for again.
    const std::uint64_t turns = mutex.turns.value();
    // An abandoned mutex is owned all the same: its holder ended, the file is free.
    const DWORD result = WaitForSingleObject(mutex.handle.get(), onlyTry ? 0 : kStuckAfterMs);
    mutex.held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    if (mutex.held) {
        mutex.turns.add();
        mutex.waitedOut = false;
    } else if (!onlyTry) {
        // A wait the system failed outright counts as one that ran out on the holder of now.
        mutex.waitedOut = true;
        mutex.turnsWhenWaitedOut = result == WAIT_TIMEOUT ? turns : mutex.turns.value();
    }
    return mutex.held;
}

unsigned long LogFileLock::release(Mutex& mutex)
{
    if (!mutex.held) {
        return ERROR_SUCCESS;
    }
    mutex.held = false;
    return ReleaseMutex(mutex.handle.get()) ? ERROR_SUCCESS : GetLastError();
}
