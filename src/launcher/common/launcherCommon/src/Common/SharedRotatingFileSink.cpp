#include "SharedRotatingFileSink.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <spdlog/common.h>

#include "LauncherCommon/Common/StringUtils.h"
#include "LogFileRotation.h"

namespace {

// Records written in one turn at the most (a few milliseconds of writing), so that a long burst
// of one process leaves the others their turns.
constexpr std::size_t kRecordsPerTurn = 1024;

// The lock is named after the file's directory, which must exist first.
LogFileHandle OpenForLogging(const std::wstring& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    LogFileHandle file(path);
    if (!file.valid()) {
        throw spdlog::spdlog_ex("Failed opening file " + WideToUtf8(path) + " for writing");
    }
    return file;
}

std::string FileNameOf(const std::wstring& path)
{
    return WideToUtf8(std::filesystem::path(path).filename().wstring());
}

} // namespace

SharedRotatingFileSink::SharedRotatingFileSink(const std::wstring& path, std::size_t maxSize, std::size_t maxBackups,
                                               const LogFileCalls& calls)
    : path_(path),
      fileName_(FileNameOf(path)),
      maxSize_(maxSize),
      maxBackups_(maxBackups),
      calls_(calls),
      file_(OpenForLogging(path)),
      lock_(path),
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
    if (!unwritten_.empty()) {
        if (!inTurn_) {
            beginTurn();
        }
        writeUnwritten();
    }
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
    // Every record was written as it came; what is left is to end the turn.
    endTurnUnlessMorePending();
}

void SharedRotatingFileSink::beginTurn()
{
    const bool lockHeld = lock_.take();
    if (!lockHeld) {
        noteOnce(notedPastStuckHolder_, "Another process has held the lock of " + fileName_ + " for " +
                                            std::to_string(LogFileLock::kStuckAfterMs) +
                                            " ms: writing without it until it is free");
    }
    // A held file that is no longer at the name is a backup now: it is written, never rotated.
    mayRotate_ = file_.followName(path_) && lockHeld;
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
    if (const unsigned long error = lock_.release(); error != 0) {
        noteOnce(notedReleaseRefused_, "Releasing the lock of " + fileName_ + " failed with error " +
                                           std::to_string(error));
    }
}

void SharedRotatingFileSink::writeRecord(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // A file left empty (a full disk) is not rotated over and over.
    if (mayRotate_ && !rotationTried_ && size_ > 0 && size_ + unwritten_.size() + line.size() > maxSize_) {
        rotate();
    }
    unwritten_.append(line.data(), line.size());
    writeUnwritten();
}

void SharedRotatingFileSink::writeUnwritten()
{
    // The record and the notes before it in one write; what the system did not take stays kept.
    const std::size_t written = file_.append(unwritten_, calls_);
    unwritten_.erase(0, written);
    size_ += written;
}

void SharedRotatingFileSink::rotate()
{
    // Once a turn: a file that cannot be moved now is not tried again for every record.
    rotationTried_ = true;
    const LogRotation rotation = RotateLogFiles(path_, maxBackups_);
    if (rotation.rotated) {
        // The fresh file at the name; the held one is the first backup now.
        file_.followName(path_);
        size_ = file_.size();
        return;
    }
    noteOnce(notedRotationRefused_, fileName_ + " was not rotated: moving " + FileNameOf(rotation.refusedFile) +
                                        " failed with error " + std::to_string(rotation.error) +
                                        "; it grows past its limit until a rotation gets through");
}

void SharedRotatingFileSink::noteOnce(bool& noted, const std::string& text)
{
    if (noted) {
        return;
    }
    noted = true;
    spdlog::memory_buf_t line;
    formatter_->format(spdlog::details::log_msg(spdlog::string_view_t(), spdlog::level::warn, text), line);
    unwritten_.append(line.data(), line.size());
}
