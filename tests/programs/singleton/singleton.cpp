// Runs the single-instance check as an application would and reports, one UTF-16 line per item,
// to the file named first:
//   singleton OUT APPDIR KEY [ARG...]
// APPDIR holds the app.conf.dat to publish; KEY is the singleton key (may be empty); the other
// arguments only make the command line what the test wants handed over. Answers: "first" or
// "later", the raw command line, then every log record as "<level> <function>: <message>".
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ApplicationBase.h"
#include "LauncherCommon/Common/CommandLine.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RecordingLogHandler.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        return 2;
    }
    auto records = test_support::RecordLogs();
    if (!launcher_common::AppConfigManager::initialize(WideToUtf8(argv[2]))) {
        return 3;
    }
    records->clear();
    std::vector<std::string> lines;
    {
        launcher_common::ApplicationBase application;
        lines.push_back(application.checkOrSetupSingleton(WideToUtf8(argv[3])) ? "first" : "later");
        lines.push_back(CommandLine::instance().rawText());
        application.uninit();
    }
    for (const std::string& line : test_support::RecordLines(*records)) {
        lines.push_back(line);
    }
    std::wstring text;
    for (const std::string& line : lines) {
        text += Utf8ToWide(line) + L'\n';
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
    out.close();
    return out ? 0 : 1;
}
