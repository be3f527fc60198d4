// The parts of CommandLine that ask the platform: the process command line and its split.
#include <windows.h>
#include <shellapi.h>

#include <memory>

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

std::vector<std::wstring> SplitCommandLine(const std::wstring& text)
{
    // The platform answers empty text with the path of the running executable, which the text
    // does not hold.
    if (text.empty()) {
        return {};
    }
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> argv(CommandLineToArgvW(text.c_str(), &count), &LocalFree);
    if (!argv) {
        return {};
    }
    return std::vector<std::wstring>(argv.get(), argv.get() + count);
}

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
