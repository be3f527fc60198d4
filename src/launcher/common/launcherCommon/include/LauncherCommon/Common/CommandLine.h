#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ArgParser;

// A parsed command line: the raw text in UTF-8 and the arguments sorted by ArgParser. The
// process-wide instance is empty until initFromProcess fills it. Nothing here reports errors: an
// absent value is empty text, an absent flag is false.
class CommandLine {
public:
    CommandLine();
    // The whole command line, program path first, split by the platform's rules for
    // command lines.
    explicit CommandLine(const std::wstring& text);
    explicit CommandLine(const std::string& textUtf8);
    // The raw text is the process command line; the arguments are the ones given.
    CommandLine(int argc, char** argv);
    CommandLine(int argc, wchar_t** argv);
    // Copies take the arguments and the raw text; defaults are not copied.
    CommandLine(const CommandLine& other);
    CommandLine& operator=(const CommandLine& other);
    ~CommandLine();

    static CommandLine& instance();
    // Parses the current process command line into the process-wide instance (its defaults are
    // kept) and returns it. May be called again; each call parses afresh.
    static CommandLine& initFromProcess();

    std::string rawText() const;
    // The first value given for name (leading dashes of name do not matter); when that is empty,
    // the default set for name exactly as passed.
    std::string value(const std::string& name) const;
    bool hasFlag(const std::string& name) const;
    // Nothing when either is empty.
    void setDefault(const std::string& name, const std::string& value);
    // Positional argument index (0 is the program path); empty text when out of range.
    std::string argument(int index) const;

private:
    struct Implementation;

    CommandLine(std::string rawText, const std::vector<std::string>& arguments);

    std::unique_ptr<Implementation> implementation_;
    std::unordered_map<std::string, std::string> defaults_;
};

// Splits a command line into arguments as the platform does (CommandLineToArgvW): the program
// path ends at the next quote when it starts with one, otherwise at the first blank; after it,
// blanks separate, quotes group, and backslashes escape only the quotes they precede. Empty text
// has no arguments.
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);
