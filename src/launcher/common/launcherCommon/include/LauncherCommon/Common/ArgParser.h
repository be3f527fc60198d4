#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Sorts command-line arguments into named values, flags and positional arguments. An argument is
// an option when it does not read as a number and starts with "-"; "--name=value" (with any
// number of dashes) is a named value, an option without "=" is a flag, everything else is
// positional (the program path first).
class ArgParser {
public:
    // Mode bits of parse. UnregisteredOptionIsFlag only names the default behaviour.
    static constexpr int UnregisteredOptionIsFlag = 1;
    // An unregistered option followed by a plain argument takes it as its value.
    static constexpr int UnregisteredOptionTakesNext = 2;
    // "name=value" in one argument is not split.
    static constexpr int KeepEqualsSignInName = 4;
    // An unregistered option with exactly one dash is a run of one-letter flags.
    static constexpr int SingleDashLetterFlags = 8;

    ArgParser() = default;
    ArgParser(int argc, const char* const* argv, int mode);

    // Replaces the arguments and everything sorted out of them.
    void parse(int argc, const char* const* argv, int mode);

    bool isRegistered(const std::string& name) const;
    // Whether the flag is present; leading dashes of name do not matter.
    bool containsFlag(const std::string& name) const;
    // name without its leading dashes; a name made only of dashes, or empty, comes back unchanged.
    static std::string stripDashes(const std::string& name);

    const std::vector<std::string>& args() const { return args_; }
    // Values of equal names stay in the order they were given.
    const std::multimap<std::string, std::string>& params() const { return params_; }
    const std::vector<std::string>& positional() const { return positional_; }
    const std::multiset<std::string>& flags() const { return flags_; }

private:
    std::vector<std::string> args_;
    std::multimap<std::string, std::string> params_;
    std::vector<std::string> positional_;
    std::multiset<std::string> flags_;
    // Names that take the next argument as their value; nothing registers any yet.
    std::set<std::string> registered_;
};
