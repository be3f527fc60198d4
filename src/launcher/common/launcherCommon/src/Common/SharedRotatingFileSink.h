#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/details/file_helper.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "LauncherCommon/Common/LogFileLock.h"

// A rotating log file shared with every process that logs to the same path. Launchers started
// together append to one file, and the run-time's append (seek to the end, then write) is not
// atomic between processes, so each process writes in turns under the file's lock: it takes the
// lock, opens the file, writes and flushes the records queued behind the first one (a bounded
// number of them), then closes the file and releases the lock once its queue is empty. spdlog's
// file helper opens the file without delete sharing, which keeps anyone from renaming it while it
// is open: holding it only for a turn leaves it free to be moved by the process that rotates it.
//
// Rotation is decided under the lock on the file's real size (read as the turn opens it, then
// counted on), so one crossing of the limit rotates once however many processes write. Nothing is
// ever truncated: a rotation that cannot move a file appends past the limit and tries again in a
// later turn. A process that waited out a stuck holder writes without the lock (and does not
// rotate) until it next obtains it. Such events are written into the log once each per run.
class SharedRotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens the file once as spdlog's file sinks do, creating it and its directory (throwing
    // spdlog_ex when it cannot), and closes it again until the first record.
    SharedRotatingFileSink(const std::wstring& path, std::size_t maxSize, std::size_t maxBackups);

    // Tells the writer thread whether records wait in its queue; set before the first record.
    void setMorePending(std::function<bool()> morePending);
    // Ends a turn left open: the writer thread calls it as it ends, since a mutex its owner
    // thread leaves behind is abandoned.
    void endTurn();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    enum Note { WaitedOut, RotationRefused, ReleaseRefused, NoteCount };

    void beginTurn();
    void endTurnUnlessMorePending();
    void endTurnNow();
    void releaseLock();
    void writeRecord(const spdlog::details::log_msg& msg);
    void append(const spdlog::memory_buf_t& line);
    void rotate();
    // Keeps the text for the next record, the first time this kind of event happens in the run.
    void note(Note kind, const std::string& text);

    std::wstring path_;
    std::string fileName_;
    std::size_t maxSize_;
    std::size_t maxBackups_;
    spdlog::details::file_helper file_;
    LogFileLock lock_;
    std::function<bool()> morePending_;
    bool inTurn_ = false;
    bool mayRotate_ = false;
    bool rotationTried_ = false;
    std::size_t size_ = 0;
    std::size_t recordsInTurn_ = 0;
    bool noted_[NoteCount] = {};
    std::vector<std::string> pendingNotes_;
};
