#pragma once

#include <cstddef>
#include <mutex>

#include <spdlog/common.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

// The rotating file of the file log: appended to, and rotated when a record would take it past
// the size limit: launcher.log becomes launcher.1.log, launcher.1.log becomes launcher.2.log and
// so on up to the number of backups, the oldest dropped. A rotation that cannot rename a file
// (another program holds it open without delete sharing, a log viewer say) keeps the files where
// they are and appends to the current one past the limit, trying again with the next record:
// nothing is truncated and no record is lost for it.
class RotatingLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens the file for appending, creating it when missing; spdlog::spdlog_ex when it cannot.
    RotatingLogSink(spdlog::filename_t path, std::size_t maxSize, std::size_t maxBackups);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    // True when every file moved up one place and a fresh file is open; false when a file could
    // not be moved, with the current file open for appending again.
    bool rotate();

    spdlog::filename_t path_;
    std::size_t maxSize_;
    std::size_t maxBackups_;
    std::size_t currentSize_ = 0;
    spdlog::details::file_helper file_;
};
