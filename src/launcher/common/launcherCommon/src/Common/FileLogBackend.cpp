#include "LauncherCommon/Common/FileLogBackend.h"

#include <filesystem>
#include <memory>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include "SharedRotatingFileSink.h"

namespace {

constexpr const char* kLoggerName = "Main";
constexpr const wchar_t* kLogFileName = L"launcher.log";
constexpr std::size_t kMaxFileSize = 20971520;
constexpr std::size_t kMaxBackups = 2;
constexpr std::size_t kQueueSize = 8192;
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e %z][%P:%t][%l]:%v";
constexpr const char* kStartBanner = "********************* Application Started *********************";
constexpr const char* kEndBanner = "********************* Log End *********************";

bool IsSpdlogLevel(int level)
{
    return level >= spdlog::level::trace && level <= spdlog::level::critical;
}

void StartLogger(const std::wstring& logDir, int threshold, const LogFileCalls& calls)
{
    const std::wstring path = (std::filesystem::path(logDir) / kLogFileName).wstring();
    // Appends to an existing file: no rotation on open.
    auto sink = std::make_shared<SharedRotatingFileSink>(path, kMaxFileSize, kMaxBackups, calls);
    // The worker ends its turn before it ends: a mutex its owner thread leaves behind is abandoned.
    spdlog::init_thread_pool(kQueueSize, 1, [] {}, [sink] { sink->endTurn(); });
    // Asked on the worker only, while the pool that runs it exists.
    spdlog::details::thread_pool* pool = spdlog::thread_pool().get();
    sink->setMorePending([pool] { return pool->queue_size() != 0; });
    auto logger = std::make_shared<spdlog::async_logger>(kLoggerName, std::move(sink), spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
    spdlog::set_default_logger(logger);
    const auto level = static_cast<spdlog::level::level_enum>(threshold);
    logger->set_level(level);
    logger->flush_on(level);
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, "\r\n"));
    for (int i = 0; i < 6; ++i) {
        logger->info("");
    }
    logger->info(kStartBanner);
}

} // namespace

FileLogBackend& FileLogBackend::instance()
{
    static FileLogBackend backend;
    return backend;
}

void FileLogBackend::init(const std::wstring& logDir, int threshold, const LogFileCalls& calls)
{
    if (initialized_) {
        return;
    }
    try {
        StartLogger(logDir, threshold, calls);
        initialized_ = true;
    } catch (const std::exception&) {
        // Nothing can be logged about it: the file is where it would go. Leave no half-built
        // logger or worker behind, so a later init starts from scratch.
        spdlog::drop_all();
        spdlog::shutdown();
    }
}

void FileLogBackend::log(const std::string& line, int level)
{
    if (!initialized_ || !IsSpdlogLevel(level)) {
        return;
    }
    if (auto* logger = spdlog::default_logger_raw()) {
        logger->log(static_cast<spdlog::level::level_enum>(level), spdlog::string_view_t(line));
    }
}

void FileLogBackend::shutdown()
{
    if (!initialized_) {
        return;
    }
    if (auto* logger = spdlog::default_logger_raw()) {
        logger->info(kEndBanner);
    }
    initialized_ = false;
    spdlog::flush_on(spdlog::level::trace);
    spdlog::drop_all();
    // Joins the worker after it has written every queued record.
    spdlog::shutdown();
}
