#include "LauncherCommon/Common/RotatingLogSink.h"

#include <utility>

#include <spdlog/details/os.h>
#include <spdlog/sinks/rotating_file_sink.h>

namespace {

// The names of the backups are those of spdlog's own rotating sink: launcher.1.log and so on.
spdlog::filename_t BackupName(const spdlog::filename_t& path, std::size_t index)
{
    return spdlog::sinks::rotating_file_sink_mt::calc_filename(path, index);
}

} // namespace

RotatingLogSink::RotatingLogSink(spdlog::filename_t path, std::size_t maxSize, std::size_t maxBackups)
    : path_(std::move(path)), maxSize_(maxSize), maxBackups_(maxBackups)
{
    file_.open(path_, false);
    currentSize_ = file_.size();
}

void RotatingLogSink::sink_it_(const spdlog::details::log_msg& message)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    std::size_t newSize = currentSize_ + formatted.size();
    // The real size is asked only past the limit: a file that stayed empty (a full disk) is not
    // rotated over and over.
    if (newSize > maxSize_) {
        file_.flush();
        if (file_.size() > 0 && rotate()) {
            newSize = formatted.size();
        }
    }
    file_.write(formatted);
    currentSize_ = newSize;
}

void RotatingLogSink::flush_()
{
    file_.flush();
}

bool RotatingLogSink::rotate()
{
    file_.close();
    for (std::size_t index = maxBackups_; index > 0; --index) {
        const spdlog::filename_t source = BackupName(path_, index - 1);
        if (!spdlog::details::os::path_exists(source)) {
            continue;
        }
        const spdlog::filename_t target = BackupName(path_, index);
        // What stands at the target is the backup a rotation drops anyway.
        (void)spdlog::details::os::remove(target);
        if (spdlog::details::os::rename(source, target) != 0) {
            // Cutting the current file to keep the limit would lose what it holds; it stays and
            // takes the next records until a later rotation gets through.
            file_.reopen(false);
            return false;
        }
    }
    file_.reopen(true);
    return true;
}
