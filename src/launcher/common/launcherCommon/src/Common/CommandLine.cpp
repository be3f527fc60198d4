/*
 * Parses a command line with an ArgParser into named values, flags and positional arguments, and
 * keeps the raw text beside them. Every text constructor converts to UTF-8 and ends in the one
 * taking raw text plus split arguments, which feeds the parser. Named values fall back to defaults
 * set on the object, and one process-wide instance is reached through instance().
 */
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

std::vector<std::string> ToUtf8(const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> converted;
    converted.reserve(arguments.size());
    for (const std::wstring& argument : arguments) {
        converted.push_back(WideToUtf8(argument));
    }
    return converted;
}

} // namespace

CommandLine::CommandLine() : implementation_(std::make_unique<Implementation>()) {}

// Splits the wide text itself, so the raw text and the arguments come from the same string, both
// converted to UTF-8.
CommandLine::CommandLine(const std::wstring& text) : CommandLine(WideToUtf8(text), ToUtf8(SplitCommandLine(text))) {}

// The UTF-8 text is widened only for splitting; the raw text is kept exactly as given.
CommandLine::CommandLine(const std::string& textUtf8)
    : CommandLine(textUtf8, ToUtf8(SplitCommandLine(Utf8ToWide(textUtf8))))
{
}

// The argv pointers point into the strings of arguments, which outlive the parse call that reads
// them.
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
    // An option given with an empty value falls back to the default too, so an empty result means
    // neither the parser nor the defaults hold text for the name.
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
    // Empty names or values are ignored, so a default cannot be cleared; a repeat for the same
    // name replaces the earlier one.
    if (!name.empty() && !value.empty()) {
        defaults_[name] = value;
    }
}

std::string CommandLine::argument(int index) const
{
    const auto& positional = implementation_->parser.positional();
    // Negative or too-large indexes return empty, which looks the same as an empty argument.
    if (index < 0 || static_cast<std::size_t>(index) >= positional.size()) {
        return {};
    }
    return positional[static_cast<std::size_t>(index)];
}
