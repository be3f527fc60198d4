/*
 * Splits a command line, argv[0] included, into positional arguments, flags and name-value
 * parameters, with mode bits choosing how options are read. An argument that starts with '-' and
 * does not parse as a number is an option, and its leading dashes are stripped. After that,
 * 'name=value' becomes a parameter, and a single-dash group of letters may become several flags.
 * Otherwise the option takes the next argument as its value only when that argument is not an
 * option and the name is registered or the mode allows it.
 */
#include "LauncherCommon/Common/ArgParser.h"

#include <locale>
#include <sstream>

namespace {

// "-5", "-.5" and even "-5px" read as numbers and so are not options.
bool IsNumber(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double number = 0;
    in >> number;
    return !in.fail();
}

bool IsOption(const std::string& argument)
{
    return !argument.empty() && argument.front() == '-' && !IsNumber(argument);
}

} // namespace

ArgParser::ArgParser(int argc, const char* const* argv, int mode)
{
    parse(argc, argv, mode);
}

void ArgParser::parse(int argc, const char* const* argv, int mode)
{
    flags_.clear();
    params_.clear();
    positional_.clear();
    args_.clear();
    if (argv != nullptr && argc > 0) {
        args_.assign(argv, argv + argc);
    }

    const std::size_t count = args_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& argument = args_[i];
        if (!IsOption(argument)) {
            positional_.push_back(argument);
            continue;
        }
        std::string name = stripDashes(argument);
        if (!(mode & KeepEqualsSignInName)) {
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                params_.emplace(name.substr(0, equals), name.substr(equals + 1));
                continue;
            }
        }
        // With SingleDashLetterFlags, this applies when exactly one dash was stripped and the
        // whole name is unregistered. For example, with 'c' registered, '-abc out' gives the flags
        // a and b and the parameter c=out.
        if ((mode & SingleDashLetterFlags) && argument.size() == name.size() + 1 && !isRegistered(name)) {
            // "-abc" is the flags a, b and c; a last letter that takes a value goes on as an option.
            std::string valueLetter;
            if (!name.empty() && isRegistered(name.substr(name.size() - 1))) {
                valueLetter = name.substr(name.size() - 1);
                name.pop_back();
            }
            for (const char letter : name) {
                flags_.insert(std::string(1, letter));
            }
            if (valueLetter.empty()) {
                continue;
            }
            name = valueLetter;
        }
        // When this is the last argument or the next one is an option, the name is a flag whether
        // or not it is registered.
        if (i + 1 == count || IsOption(args_[i + 1])) {
            flags_.insert(name);
        } else if (isRegistered(name) || (mode & UnregisteredOptionTakesNext)) {
            params_.emplace(name, args_[i + 1]);
            ++i;
        } else {
            // The next argument is sorted on its own.
            flags_.insert(name);
        }
    }
}

bool ArgParser::isRegistered(const std::string& name) const
{
    return registered_.count(name) != 0;
}

bool ArgParser::containsFlag(const std::string& name) const
{
    return flags_.count(stripDashes(name)) != 0;
}

std::string ArgParser::stripDashes(const std::string& name)
{
    // A name made only of dashes, such as '--', is kept whole rather than becoming an empty name.
    const std::size_t start = name.find_first_not_of('-');
    if (start == std::string::npos) {
        return name;
    }
    return name.substr(start);
}
