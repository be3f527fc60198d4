/*
 * Checks how CommandLine turns command-line text into positional arguments, named values and
 * flags, whether it starts from wide text, UTF-8 text, argc/argv arrays or the running process.
 * Named lookups strip the leading dashes of the asked name, while defaults added with setDefault
 * fill only absent or empty values and stay with the object they were set on. The process-wide
 * instance starts empty until initFromProcess fills it, so that test relies on nothing else in
 * this process having initialised it. SplitCommandLine is held to the platform's own splitting
 * rules.
 */
#include "LauncherCommon/Common/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/StringUtils.h"

TEST(CommandLineTest, ValuesFlagsAndPositionalArguments)
{
    const CommandLine line(std::wstring(LR"("C:\Program Files\ZEV\launcher.exe" --url=abc?x=1 --update x)"));
    EXPECT_EQ(line.rawText(), R"("C:\Program Files\ZEV\launcher.exe" --url=abc?x=1 --update x)");
    // Options are not counted among positional arguments, so "x" is index 1 even though two
    // options come before it, and an index past the end or below zero gives empty text.
    EXPECT_EQ(line.argument(0), R"(C:\Program Files\ZEV\launcher.exe)");
    EXPECT_EQ(line.argument(1), "x");
    EXPECT_EQ(line.argument(2), "");
    EXPECT_EQ(line.argument(-1), "");
    EXPECT_EQ(line.value("url"), "abc?x=1");
    // Leading dashes of the asked name do not matter.
    EXPECT_EQ(line.value("--url"), "abc?x=1");
    EXPECT_TRUE(line.hasFlag("update"));
    EXPECT_TRUE(line.hasFlag("-update"));
    EXPECT_FALSE(line.hasFlag("url"));
    EXPECT_EQ(line.value("data"), "");
}

TEST(CommandLineTest, EdgeCasesOfTheLaunchParameters)
{
    struct Case {
        const wchar_t* text;
        const char* name;
        const char* value;
        bool flag;
    };
    // Each case pins one rule: a value never takes the next argument ("--url abc" makes url a
    // flag), the first of two duplicates wins, "--url=" is a value and not a flag, one dash works
    // like two, and quotes may wrap the whole argument or only the value.
    const Case cases[] = {
        {LR"(p.exe --url abc)", "url", "", true},
        {LR"(p.exe --url)", "url", "", true},
        {LR"(p.exe --data=a --data=b)", "data", "a", false},
        {LR"(p.exe --=x)", "", "x", false},
        {LR"(p.exe ---)", "---", "", true},
        {LR"(p.exe "--url=a b")", "url", "a b", false},
        {LR"(p.exe --url="a b" c)", "url", "a b", false},
        {LR"(p.exe --url=)", "url", "", false},
        {LR"(p.exe -url=v)", "url", "v", false},
        {LR"(p.exe --url=C:\dir\ "--data=say \"hi\"")", "data", R"(say "hi")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        const CommandLine line{std::wstring(c.text)};
        EXPECT_EQ(line.value(c.name), c.value);
        EXPECT_EQ(line.hasFlag(c.name), c.flag);
    }
}

TEST(CommandLineTest, Utf8TextGivesTheSameAsWideText)
{
    // The emoji needs a surrogate pair in UTF-16, which checks that both constructors convert
    // beyond the basic plane the same way.
    const std::wstring wide = L"\"C:\\Spiele\\\u00dcber\\l.exe\" --url=z\u00fcrich\U0001F600 \u65e5\u672c";
    const CommandLine fromWide(wide);
    const CommandLine fromUtf8(WideToUtf8(wide));
    EXPECT_EQ(fromUtf8.rawText(), WideToUtf8(wide));
    EXPECT_EQ(fromWide.rawText(), fromUtf8.rawText());
    EXPECT_EQ(fromUtf8.value("url"), "z\xC3\xBCrich\xF0\x9F\x98\x80");
    EXPECT_EQ(fromWide.value("url"), fromUtf8.value("url"));
    EXPECT_EQ(fromUtf8.argument(0), "C:\\Spiele\\\xC3\x9C" "ber\\l.exe");
    EXPECT_EQ(fromUtf8.argument(1), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(CommandLineTest, DefaultsFillOnlyAbsentOrEmptyValues)
{
    // Here "data" is present but empty, so its default still applies, while "url" keeps the given
    // text.
    CommandLine line(std::wstring(L"p.exe --url=given --data="));
    line.setDefault("url", "fallback");
    line.setDefault("data", "fallback");
    line.setDefault("--data", "dashed");
    line.setDefault("channel", "1");
    line.setDefault("", "ignored");
    line.setDefault("empty", "");
    EXPECT_EQ(line.value("url"), "given");
    EXPECT_EQ(line.value("data"), "fallback");
    // The defaults are looked up by the name exactly as asked.
    EXPECT_EQ(line.value("--data"), "dashed");
    EXPECT_EQ(line.value("channel"), "1");
    // No default was set under "-channel", and the command line has no channel, so nothing is
    // found.
    EXPECT_EQ(line.value("-channel"), "");
    EXPECT_EQ(line.value(""), "");
    EXPECT_EQ(line.value("empty"), "");
    // A later setDefault for the same name replaces the earlier default.
    line.setDefault("channel", "2");
    EXPECT_EQ(line.value("channel"), "2");
}

TEST(CommandLineTest, CopiesTakeArgumentsButNotDefaults)
{
    CommandLine original(std::wstring(L"p.exe --url=a"));
    original.setDefault("data", "d");
    const CommandLine copy(original);
    EXPECT_EQ(copy.value("url"), "a");
    EXPECT_EQ(copy.rawText(), "p.exe --url=a");
    EXPECT_EQ(copy.value("data"), "");

    CommandLine target(std::wstring(L"q.exe --url=b"));
    target.setDefault("channel", "1");
    // Assignment replaces the parsed arguments but keeps the target's own defaults, so "channel"
    // still gives 1 while the original's "data" default does not come across.
    target = original;
    EXPECT_EQ(target.value("url"), "a");
    EXPECT_EQ(target.value("data"), "");
    EXPECT_EQ(target.value("channel"), "1");
    EXPECT_EQ(target.argument(0), "p.exe");
}

TEST(CommandLineTest, ArgumentArraysKeepTheProcessText)
{
    const std::string processText = WideToUtf8(GetCommandLineW());
    char narrow0[] = "p.exe";
    char narrow1[] = "--url=\xC3\xBC";
    char* narrow[] = {narrow0, narrow1};
    // Named values come from the arrays, yet rawText reports the running process's command line
    // instead.
    const CommandLine fromNarrow(2, narrow);
    EXPECT_EQ(fromNarrow.rawText(), processText);
    EXPECT_EQ(fromNarrow.value("url"), "\xC3\xBC");

    wchar_t wide0[] = L"p.exe";
    wchar_t wide1[] = L"--data=\u00fc";
    wchar_t wide2[] = L"--update";
    wchar_t* wide[] = {wide0, wide1, wide2};
    const CommandLine fromWide(3, wide);
    EXPECT_EQ(fromWide.rawText(), processText);
    EXPECT_EQ(fromWide.value("data"), "\xC3\xBC");
    EXPECT_TRUE(fromWide.hasFlag("update"));
}

TEST(CommandLineTest, InitFromProcessParsesTheProcessCommandLine)
{
    CommandLine& instance = CommandLine::instance();
    EXPECT_EQ(instance.rawText(), "");
    EXPECT_EQ(instance.argument(0), "");
    // This default is set before initFromProcess and must still be there after it.
    instance.setDefault("channel", "7");

    EXPECT_EQ(&CommandLine::initFromProcess(), &instance);
    const std::wstring processText = GetCommandLineW();
    EXPECT_EQ(instance.rawText(), WideToUtf8(processText));
    int count = 0;
    // CommandLineToArgvW returns memory that must be freed with LocalFree, so the unique_ptr uses
    // it as the deleter.
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> argv(CommandLineToArgvW(processText.c_str(), &count),
                                                               &LocalFree);
    ASSERT_TRUE(argv);
    EXPECT_EQ(instance.argument(0), WideToUtf8(argv.get()[0]));
    EXPECT_EQ(instance.value("channel"), "7");
}

TEST(CommandLineTest, SplitFollowsThePlatform)
{
    // The platform's rules: quotes group, backslashes escape only before a quote, and the program
    // path (the first argument) ends at its closing quote.
    struct Case {
        std::wstring text;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {LR"(a.exe x  y)", {L"a.exe", L"x", L"y"}},
        {LR"("C:\Program Files\a.exe"x y)", {L"C:\\Program Files\\a.exe", L"x", L"y"}},
        {LR"(a.exe "two words" url="a b")", {L"a.exe", L"two words", L"url=a b"}},
        {LR"(a.exe a\\"b c" d\e)", {L"a.exe", L"a\\b c", L"d\\e"}},
        {LR"(a.exe "a\"b" "")", {L"a.exe", L"a\"b", L""}},
        {L"a.exe\tx\t", {L"a.exe", L"x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << "text: [" << WideToUtf8(c.text) << "]";
    }
    // The platform answers empty text with the executable's path; there is nothing to split.
    EXPECT_TRUE(SplitCommandLine(L"").empty());
    // With no text there is no program path to give back.
    EXPECT_EQ(CommandLine(std::wstring()).argument(0), "");
}
