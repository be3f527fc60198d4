// The parts of CommandLine that ask the process for its command line.
#include <windows.h>

#include "LauncherCommon/Common/CommandLine.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace {

template <typename Char, typename Convert>
std::vector<std::string> Arguments(int argc, Char** argv, Convert convert)
{
    std::vector<std::string> arguments;
    for (int i = 0; argv != nullptr && i < argc; ++i) {
        arguments.push_back(convert(argv[i]));
    }
    return arguments;
}

} // namespace

CommandLine::CommandLine(int argc, char** argv)
    : CommandLine(WideToUtf8(GetCommandLineW()), Arguments(argc, argv, [](const char* argument) {
                      return std::string(argument);
                  }))
{
}

CommandLine::CommandLine(int argc, wchar_t** argv)
    : CommandLine(WideToUtf8(GetCommandLineW()), Arguments(argc, argv, [](const wchar_t* argument) {
                      return WideToUtf8(argument);
                  }))
{
}

CommandLine& CommandLine::initFromProcess()
{
    instance() = CommandLine(std::wstring(GetCommandLineW()));
    return instance();
}
