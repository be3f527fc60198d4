#include "LauncherCommon/Common/CommandLine.h"

#include <utility>

#include "LauncherCommon/Common/ArgParser.h"
#include "LauncherCommon/Common/StringUtils.h"

struct CommandLine::Implementation {
    ArgParser parser;
    std::string rawText;
};

namespace {

// Built empty by the static initialisers, before anything can ask for it.
CommandLine ProcessCommandLine;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

std::vector<std::string> ToUtf8(const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> converted;
    converted.reserve(arguments.size());
    for (const std::wstring& argument : arguments) {
        converted.push_back(WideToUtf8(argument));
    }
    return converted;
}

// The program path: no escapes, it ends at the closing quote or at the first blank.
std::wstring::size_type SplitProgramPath(const std::wstring& text, std::wstring& path)
{
    std::wstring::size_type i = 0;
    if (!text.empty() && text[0] == L'"') {
        const std::wstring::size_type close = text.find(L'"', 1);
        path = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        i = close == std::wstring::npos ? text.size() : close + 1;
    } else {
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        path = text.substr(0, i);
    }
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return i;
}

} // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& text)
{
    std::vector<std::wstring> arguments;
    if (text.empty()) {
        return arguments;
    }
    arguments.emplace_back();
    std::wstring::size_type i = SplitProgramPath(text, arguments.back());
    if (i == text.size()) {
        return arguments;
    }
    arguments.emplace_back();
    // quotes: 0 outside quotes, 1 inside; backslashes: the run just before the current character.
    int quotes = 0;
    std::size_t backslashes = 0;
    while (i < text.size()) {
        std::wstring& current = arguments.back();
        const wchar_t c = text[i];
        if (IsBlank(c) && quotes == 0) {
            while (i < text.size() && IsBlank(text[i])) {
                ++i;
            }
            if (i < text.size()) {
                arguments.emplace_back();
            }
            backslashes = 0;
        } else if (c == L'\\') {
            current += c;
            ++backslashes;
            ++i;
        } else if (c == L'"') {
            // 2n backslashes before a quote are n backslashes and the quote groups;
            // 2n+1 are n backslashes and a literal quote.
            current.resize(current.size() - backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                current.back() = L'"';
            }
            backslashes = 0;
            ++i;
            // A run of quotes: every third one counts as a literal quote and leaves the group.
            for (; i < text.size() && text[i] == L'"'; ++i) {
                if (++quotes == 3) {
                    current += L'"';
                    quotes = 0;
                }
            }
            if (quotes == 2) {
                quotes = 0;
            }
        } else {
            current += c;
            backslashes = 0;
            ++i;
        }
    }
    return arguments;
}

CommandLine::CommandLine() : implementation_(std::make_unique<Implementation>()) {}

CommandLine::CommandLine(const std::wstring& text) : CommandLine(WideToUtf8(text), ToUtf8(SplitCommandLine(text))) {}

CommandLine::CommandLine(const std::string& textUtf8)
    : CommandLine(textUtf8, ToUtf8(SplitCommandLine(Utf8ToWide(textUtf8))))
{
}

CommandLine::CommandLine(std::string rawText, const std::vector<std::string>& arguments) : CommandLine()
{
    implementation_->rawText = std::move(rawText);
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    implementation_->parser.parse(static_cast<int>(argv.size()), argv.data(), ArgParser::UnregisteredOptionIsFlag);
}

CommandLine::CommandLine(const CommandLine& other)
    : implementation_(std::make_unique<Implementation>(*other.implementation_))
{
}

CommandLine& CommandLine::operator=(const CommandLine& other)
{
    *implementation_ = *other.implementation_;
    return *this;
}

CommandLine::~CommandLine() = default;

CommandLine& CommandLine::instance()
{
    return ProcessCommandLine;
}

std::string CommandLine::rawText() const
{
    return implementation_->rawText;
}

std::string CommandLine::value(const std::string& name) const
{
    const auto& params = implementation_->parser.params();
    const std::string key = ArgParser::stripDashes(name);
    // Equal names keep their order, so the lower bound is the first one given.
    const auto found = params.lower_bound(key);
    std::string result;
    if (found != params.end() && found->first == key) {
        result = found->second;
    }
    if (result.empty()) {
        const auto fallback = defaults_.find(name);
        if (fallback != defaults_.end()) {
            result = fallback->second;
        }
    }
    return result;
}

bool CommandLine::hasFlag(const std::string& name) const
{
    return implementation_->parser.containsFlag(name);
}

void CommandLine::setDefault(const std::string& name, const std::string& value)
{
    if (!name.empty() && !value.empty()) {
        defaults_[name] = value;
    }
}

std::string CommandLine::argument(int index) const
{
    const auto& positional = implementation_->parser.positional();
    if (index < 0 || static_cast<std::size_t>(index) >= positional.size()) {
        return {};
    }
    return positional[static_cast<std::size_t>(index)];
}
