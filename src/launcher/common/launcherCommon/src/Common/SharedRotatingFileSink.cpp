#include "SharedRotatingFileSink.h"

#include <filesystem>
#include <utility>

#include "LauncherCommon/Common/StringUtils.h"
#include "LogFileRotation.h"

namespace {

// Records written in one turn at the most (a few milliseconds of writing), so that a long burst
// of one process leaves the others their turns.
constexpr std::size_t kRecordsPerTurn = 1024;

// The file exists and can be written, or spdlog_ex says why not; the lock is named after it.
const std::wstring& OpenedOnce(const std::wstring& path)
{
    spdlog::details::file_helper file;
    file.open(path);
    return path;
}

} // namespace

SharedRotatingFileSink::SharedRotatingFileSink(const std::wstring& path, std::size_t maxSize, std::size_t maxBackups)
    : path_(path),
      fileName_(WideToUtf8(std::filesystem::path(path).filename().wstring())),
      maxSize_(maxSize),
      maxBackups_(maxBackups),
      lock_(OpenedOnce(path)),
      morePending_([] { return false; })
{
}

void SharedRotatingFileSink::setMorePending(std::function<bool()> morePending)
{
    std::lock_guard<std::mutex> guard(mutex_);
    morePending_ = std::move(morePending);
}

void SharedRotatingFileSink::endTurn()
{
    std::lock_guard<std::mutex> guard(mutex_);
    endTurnNow();
}

void SharedRotatingFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    if (!inTurn_) {
        beginTurn();
    }
    try {
        writeRecord(msg);
    } catch (...) {
        endTurnNow();
        throw;
    }
    if (++recordsInTurn_ >= kRecordsPerTurn) {
        endTurnNow();
        return;
    }
    endTurnUnlessMorePending();
}

void SharedRotatingFileSink::flush_()
{
    // Every record was flushed as it was written; what is left is to end the turn.
    endTurnUnlessMorePending();
}

void SharedRotatingFileSink::beginTurn()
{
    const LogFileLock::Outcome outcome = lock_.take();
    mayRotate_ = outcome == LogFileLock::Outcome::Held || outcome == LogFileLock::Outcome::Alone;
    if (outcome == LogFileLock::Outcome::WaitedOut) {
        note(WaitedOut, "Another process has held the lock of " + fileName_ + " for " +
                            std::to_string(LogFileLock::kStuckAfterMs) + " ms: writing without it until it is free");
    }
    try {
        file_.open(path_);
    } catch (...) {
        releaseLock();
        throw;
    }
    size_ = file_.size();
    inTurn_ = true;
    rotationTried_ = false;
    recordsInTurn_ = 0;
}

void SharedRotatingFileSink::endTurnUnlessMorePending()
{
    if (!morePending_()) {
        endTurnNow();
    }
}

void SharedRotatingFileSink::endTurnNow()
{
    if (!inTurn_) {
        return;
    }
    inTurn_ = false;
    file_.close();
    releaseLock();
}

void SharedRotatingFileSink::releaseLock()
{
    if (const unsigned long error = lock_.release(); error != 0) {
        note(ReleaseRefused, "Releasing the lock of " + fileName_ + " failed with error " + std::to_string(error));
    }
}

void SharedRotatingFileSink::writeRecord(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // A file left empty (a full disk) is not rotated over and over.
    if (mayRotate_ && !rotationTried_ && size_ > 0 && size_ + line.size() > maxSize_) {
        rotate();
    }
    for (const std::string& text : std::exchange(pendingNotes_, {})) {
        spdlog::memory_buf_t noteLine;
        formatter_->format(spdlog::details::log_msg(spdlog::string_view_t(), spdlog::level::warn, text), noteLine);
        append(noteLine);
    }
    append(line);
}

void SharedRotatingFileSink::append(const spdlog::memory_buf_t& line)
{
    file_.write(line);
    // Still in the turn: a record left in the stream's buffer would reach the file later, at
    // another process's end of it.
    file_.flush();
    size_ += line.size();
}

void SharedRotatingFileSink::rotate()
{
    // Once a turn: a file that cannot be moved now is not tried again for every record.
    rotationTried_ = true;
    file_.close();
    const LogRotation rotation = RotateLogFiles(path_, maxBackups_);
    // The fresh file after a rotation, the same one after a refusal: appended to either way.
    file_.open(path_);
    size_ = file_.size();
    if (!rotation.rotated) {
        note(RotationRefused, fileName_ + " was not rotated: moving " +
                                  WideToUtf8(std::filesystem::path(rotation.refusedFile).filename().wstring()) +
                                  " failed with error " + std::to_string(rotation.error) +
                                  "; it grows past its limit until a rotation gets through");
    }
}

void SharedRotatingFileSink::note(Note kind, const std::string& text)
{
    if (!noted_[kind]) {
        noted_[kind] = true;
        pendingNotes_.push_back(text);
    }
}
