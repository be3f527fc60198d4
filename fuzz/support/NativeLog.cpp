// The log facade's record for the native fuzz build. The real one keeps the Windows last-error
// code and hands the record to the file log; here a statement's text is streamed as usual (so
// what a parser puts into a log line runs under the sanitizers) and then dropped. Nothing sets a
// threshold here, so it stays at trace and every log statement's stream expression is evaluated.
#include "LauncherCommon/Common/Log.h"

LogMessage::LogMessage(std::string_view file, int line, std::string_view function, int level)
    : level_(level), file_(file), function_(launcher_common::DisplayFunctionName(function)), line_(line), lastError_(0)
{
}

LogMessage::~LogMessage() = default;
