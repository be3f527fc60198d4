#include "SharedRotatingFileSink.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <utility>

#include "LauncherCommon/Common/Paths.h"

namespace {

// A peer that holds the lock longer than this is stuck; writing without the lock then risks one
// record, waiting on would stop this run's log.
constexpr DWORD kLockWaitMs = 5000;
// Records written under one taking of the lock at the most (a few milliseconds of writing), so
// that a long burst of one process leaves the others their turns.
constexpr std::size_t kRecordsPerTurn = 1024;

// The same file reached by another spelling of its path (case, "/" or "..") gets the same name.
std::wstring CanonicalPath(const std::wstring& path)
{
    std::wstring canonical = GetFullPath(path);
    if (canonical.empty()) {
        canonical = path;
    }
    CharUpperBuffW(canonical.data(), static_cast<DWORD>(canonical.size()));
    return canonical;
}

// Kernel object names may not hold a backslash and are limited in length: the path's FNV-1a hash
// stands for it.
std::wstring MutexName(const std::wstring& path)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const wchar_t c : CanonicalPath(path)) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
    }
    wchar_t name[64] = {};
    std::swprintf(name, 64, L"Local\\launcher-log-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace

LogFileLock::LogFileLock(const std::wstring& path) : mutex_(CreateMutexW(nullptr, FALSE, MutexName(path).c_str()))
{
}

void LogFileLock::take()
{
    if (held_ || !mutex_.valid()) {
        return;
    }
    // An abandoned mutex is owned all the same: its holder ended, the file is free.
    const DWORD result = WaitForSingleObject(mutex_.get(), kLockWaitMs);
    held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void LogFileLock::release()
{
    if (held_) {
        ReleaseMutex(mutex_.get());
        held_ = false;
    }
}

SharedRotatingFileSink::SharedRotatingFileSink(const std::wstring& path, std::size_t maxSize, std::size_t maxFiles,
                                               std::shared_ptr<LogFileLock> lock, std::function<bool()> morePending)
    : file_(path, maxSize, maxFiles, false), lock_(std::move(lock)), morePending_(std::move(morePending))
{
}

void SharedRotatingFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    lock_->take();
    file_.log(msg);
    // Still under the lock: a record left in the stream's buffer would reach the file later, at
    // another process's end of it.
    file_.flush();
    if (++recordsUnderLock_ >= kRecordsPerTurn) {
        recordsUnderLock_ = 0;
        lock_->release();
        return;
    }
    releaseUnlessMorePending();
}

void SharedRotatingFileSink::flush_()
{
    // Every record was flushed as it was written; what is left is to end the lock's turn.
    releaseUnlessMorePending();
}

void SharedRotatingFileSink::set_pattern_(const std::string& pattern)
{
    file_.set_pattern(pattern);
}

void SharedRotatingFileSink::set_formatter_(std::unique_ptr<spdlog::formatter> formatter)
{
    file_.set_formatter(std::move(formatter));
}

void SharedRotatingFileSink::releaseUnlessMorePending()
{
    if (!morePending_()) {
        recordsUnderLock_ = 0;
        lock_->release();
    }
}
