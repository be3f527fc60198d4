/*
 * A LogMessage gathers one record in its stream and emits it in its destructor. If the level is
 * enabled, the installed handler gets the bare text with the file name, line and function apart.
 * The file backend gets the text with a "(file:line)[function]" prefix. The thread's last error is
 * saved at construction and restored at the end, so logging leaves GetLastError as it found it.
 */
#include "LauncherCommon/Common/Log.h"

#include <windows.h>

#include "LauncherCommon/Common/FileLogBackend.h"
#include "LauncherCommon/Common/LogHandler.h"
#include "LauncherCommon/Common/StringUtils.h"

// Null pointers become empty views, which later drop the prefix parts.
LogMessage::LogMessage(const char* file, int line, const char* function, int level)
    : LogMessage(std::string_view(file ? file : ""), line, std::string_view(function ? function : ""),
                 level)
{
}

LogMessage::LogMessage(std::string_view file, int line, std::string_view function, int level)
    : level_(level),
      file_(file),
      function_(launcher_common::DisplayFunctionName(function)),
      line_(line),
      lastError_(GetLastError())
{
}

LogMessage::LogMessage(int level) : LogMessage(std::string_view(), 0, std::string_view(), level) {}

LogMessage::LogMessage() : LogMessage(LogLevel::Trace) {}

LogMessage::~LogMessage()
{
    if (LogSettings::isEnabled(level_)) {
        const std::string text = text_.str();
        // The file name is worked out once and shared by both outputs.
        const std::string fileName = file_.empty() ? std::string() : SourceFileName(file_);
        LogHandlerHolder::instance().write(fileName, line_, function_, text, level_);
        FileLogBackend::instance().log(composeMessage(fileName, text), level_);
    }
    SetLastError(lastError_);
}

std::string LogMessage::messagePart() const
{
    return composeMessage(file_.empty() ? std::string() : SourceFileName(file_), text_.str());
}

std::string LogMessage::composeMessage(const std::string& fileName, const std::string& text) const
{
    std::ostringstream part;
    if (!file_.empty()) {
        part << '(' << fileName << ':' << line_ << ')';
    }
    if (!function_.empty()) {
        part << '[' << function_ << ']';
    }
    part << text;
    return part.str();
}

LogMessage& operator<<(LogMessage& message, const std::wstring& text)
{
    return message << WideToUtf8(text);
}

LogMessage& operator<<(LogMessage& message, const wchar_t* text)
{
    // A null pointer adds nothing to the record.
    return text ? message << std::wstring(text) : message;
}

std::string SourceFileName(const std::string& path)
{
    // Compilers hand over __FILE__ in the ANSI code page; the name goes on in UTF-8.
    const std::wstring wide = AnsiToWide(path);
    // Cutting at ':' as well turns a drive-relative "C:a.cpp" into "a.cpp".
    const std::size_t cut = wide.find_last_of(L"\\/:");
    return WideToUtf8(cut == std::wstring::npos ? wide : wide.substr(cut + 1));
}
