#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "LauncherCommon/Common/LogFileCalls.h"
#include "LauncherCommon/Common/LogFileLock.h"
#include "LogFileHandle.h"

// A rotating log file shared with every process that logs to the same path. Launchers started
// together append to one file, and an append (to the end, then write) is not atomic between
// processes, so each process writes in turns under the file's lock: it takes the lock, writes the
// records queued behind the first one (a bounded number of them), each with the notes before it
// in one write, and releases the lock once its queue is empty. The file stays open for the whole
// run (see LogFileHandle); as a turn begins, a file a peer rotated away is left for the new one at
// the name.
//
// Rotation is decided under the lock on the file's real size (read as the turn begins, then
// counted on), so one crossing of the limit rotates once however many processes write. Nothing is
// ever truncated: a rotation that cannot move a file appends past the limit and tries again in a
// later turn. A process past a stuck holder of the lock does not rotate: the holder may be
// writing. What the system does not write of a record (all of it or a part) is kept and written,
// in order, with the next record, or at the latest as the writer thread ends. Such events are
// written into the log once each per run.
class SharedRotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens the file, creating it and its directory, or throws spdlog_ex. The file is written
    // through calls.
    SharedRotatingFileSink(const std::wstring& path, std::size_t maxSize, std::size_t maxBackups,
                           const LogFileCalls& calls);

    // Tells the writer thread whether records wait in its queue; set before the first record.
    void setMorePending(std::function<bool()> morePending);
    // Writes what is still kept and ends a turn left open: the writer thread calls it as it ends,
    // since a mutex its owner thread leaves behind is abandoned.
    void endTurn();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void beginTurn();
    void endTurnUnlessMorePending();
    void endTurnNow();
    void writeRecord(const spdlog::details::log_msg& msg);
    void writeUnwritten();
    void rotate();
    // Adds a warning to what the next write writes, the first time its event happens in the run.
    void noteOnce(bool& noted, const std::string& text);

    std::wstring path_;
    std::string fileName_;
    std::size_t maxSize_;
    std::size_t maxBackups_;
    LogFileCalls calls_;
    LogFileHandle file_;
    LogFileLock lock_;
    std::function<bool()> morePending_;
    bool inTurn_ = false;
    bool mayRotate_ = false;
    bool rotationTried_ = false;
    std::uint64_t size_ = 0;
    std::size_t recordsInTurn_ = 0;
    // Formatted lines not in the file yet: notes, and records the system refused to write.
    std::string unwritten_;
    bool notedPastStuckHolder_ = false;
    bool notedRotationRefused_ = false;
    bool notedReleaseRefused_ = false;
};
