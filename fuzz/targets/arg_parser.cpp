// The argument parser on any argument list in any mode: every argument is kept, every positional
// argument is one that was given, and every flag found can be asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "LauncherCommon/Common/ArgParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange<int>(0, 15);
    std::vector<std::string> arguments;
    while (in.remaining_bytes() > 0 && arguments.size() < 64) {
        arguments.push_back(in.ConsumeRandomLengthString(64));
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }

    const ArgParser parser(static_cast<int>(argv.size()), argv.data(), mode);
    // Arguments are C strings: each is kept up to its first NUL.
    FUZZ_CHECK(parser.args().size() == arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        FUZZ_CHECK(parser.args()[i] == arguments[i].c_str());
    }
    for (const std::string& positional : parser.positional()) {
        FUZZ_CHECK(std::find(parser.args().begin(), parser.args().end(), positional) != parser.args().end());
    }
    for (const std::string& flag : parser.flags()) {
        FUZZ_CHECK(parser.containsFlag(flag) || ArgParser::stripDashes(flag) != flag);
    }
    for (const std::string& argument : parser.args()) {
        const std::string name = ArgParser::stripDashes(argument);
        FUZZ_CHECK(name.empty() || name.front() != '-' || name.find_first_not_of('-') == std::string::npos);
    }

    // A second parse replaces everything the first one found.
    ArgParser again;
    again.parse(static_cast<int>(argv.size()), argv.data(), mode);
    again.parse(static_cast<int>(argv.size()), argv.data(), mode);
    FUZZ_CHECK(again.params() == parser.params() && again.flags() == parser.flags() &&
               again.positional() == parser.positional());
    return 0;
}
