/*
 * Tests ArgParser's sorting of argv into positional arguments, name/value params and flags under
 * each parsing mode, along with its dash-stripping helpers. Parse turns strings into a C-style
 * argv, builds a parser and reads back all three groups. ExpectSorted runs a table of such cases
 * under one mode.
 */
#include "LauncherCommon/Common/ArgParser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Flags go into a multiset, so their order does not matter but repeats are counted.
struct Sorted {
    std::vector<std::string> positional;
    Params params;
    std::multiset<std::string> flags;
};

// argv holds pointers into `arguments`, which must outlive the parser's construction. Parse also
// checks that args() returns the input unchanged.
Sorted Parse(const std::vector<std::string>& arguments, int mode)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    const ArgParser parser(static_cast<int>(argv.size()), argv.data(), mode);
    EXPECT_EQ(parser.args(), arguments);
    // The expected tables show params ordered by name, with repeated names kept in input order
    // (e.g. "a" before both "data" entries).
    return {parser.positional(), Params(parser.params().begin(), parser.params().end()), parser.flags()};
}

struct Case {
    std::vector<std::string> arguments;
    Sorted expected;
};

// Each argument is shown in brackets in the trace, so an empty argument appears as "[]".
void ExpectSorted(const std::vector<Case>& cases, int mode)
{
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += "[" + argument + "] ";
        }
        SCOPED_TRACE(line);
        const Sorted sorted = Parse(c.arguments, mode);
        EXPECT_EQ(sorted.positional, c.expected.positional);
        EXPECT_EQ(sorted.params, c.expected.params);
        EXPECT_EQ(sorted.flags, c.expected.flags);
    }
}

} // namespace

TEST(ArgParserTest, SortsArgumentsTheWayTheProgramParsesThem)
{
    // Any number of leading dashes is stripped, and the value is split at the first "=" only
    // ("--a=1=2" gives "1=2"). An argument made only of dashes stays a flag as written. An
    // argument without a leading dash, even "a=b", stays positional, and argv[0] is always
    // positional.
    ExpectSorted(
        {
            {{"p.exe", "--url=abc?x=1", "--update", "x"}, {{"p.exe", "x"}, {{"url", "abc?x=1"}}, {"update"}}},
            {{"p.exe", "-url=v", "---url=w"}, {{"p.exe"}, {{"url", "v"}, {"url", "w"}}, {}}},
            // A value counts only when joined by "=": otherwise a flag and a positional argument.
            {{"p.exe", "--url", "abc"}, {{"p.exe", "abc"}, {}, {"url"}}},
            {{"p.exe", "--url"}, {{"p.exe"}, {}, {"url"}}},
            {{"p.exe", "--url", "--data=d"}, {{"p.exe"}, {{"data", "d"}}, {"url"}}},
            {{"p.exe", "--=x", "--url="}, {{"p.exe"}, {{"", "x"}, {"url", ""}}, {}}},
            {{"p.exe", "---", "-"}, {{"p.exe"}, {}, {"---", "-"}}},
            // Numbers are never options, even with something after them.
            {{"p.exe", "-5", "-.5", "-5px", "-1e999"}, {{"p.exe", "-5", "-.5", "-5px"}, {}, {"1e999"}}},
            {{"p.exe", "", "a=b"}, {{"p.exe", "", "a=b"}, {}, {}}},
            {{"p.exe", "--data=a", "--data=b", "--a=1=2"},
             {{"p.exe"}, {{"a", "1=2"}, {"data", "a"}, {"data", "b"}}, {}}},
            {{"p.exe", "--update", "--update"}, {{"p.exe"}, {}, {"update", "update"}}},
            {{}, {{}, {}, {}}},
        },
        ArgParser::UnregisteredOptionIsFlag);
}

TEST(ArgParserTest, OtherModes)
{
    // In this mode a bare option takes the next argument as its value unless that argument is
    // itself an option or there is none.
    ExpectSorted({{{"p.exe", "--url", "abc", "--update", "--data", "--x"},
                   {{"p.exe"}, {{"url", "abc"}}, {"update", "data", "x"}}}},
                 ArgParser::UnregisteredOptionTakesNext);
    ExpectSorted({{{"p.exe", "--url=abc"}, {{"p.exe"}, {}, {"url=abc"}}}}, ArgParser::KeepEqualsSignInName);
    // A single dash splits into one flag per letter, while a double dash keeps the whole name. "x"
    // after "-d" stays positional.
    ExpectSorted({{{"p.exe", "-abc", "--abc", "-d", "x"}, {{"p.exe", "x"}, {}, {"a", "b", "c", "abc", "d"}}}},
                 ArgParser::SingleDashLetterFlags);
}

TEST(ArgParserTest, FlagsAndDashes)
{
    const char* argv[] = {"p.exe", "--update", "---"};
    const ArgParser parser(3, argv, ArgParser::UnregisteredOptionIsFlag);
    // containsFlag strips the dashes from its query, so "-update" finds the stored "update".
    EXPECT_TRUE(parser.containsFlag("update"));
    EXPECT_TRUE(parser.containsFlag("-update"));
    EXPECT_TRUE(parser.containsFlag("---"));
    // "-" does not match the stored flag "---".
    EXPECT_FALSE(parser.containsFlag("-"));
    // Nothing was registered, so a flag seen on the line is still unregistered.
    EXPECT_FALSE(parser.isRegistered("update"));

    EXPECT_EQ(ArgParser::stripDashes("--url"), "url");
    EXPECT_EQ(ArgParser::stripDashes("url"), "url");
    EXPECT_EQ(ArgParser::stripDashes("-a-b"), "a-b");
    EXPECT_EQ(ArgParser::stripDashes("---"), "---");
    EXPECT_EQ(ArgParser::stripDashes(""), "");
}

TEST(ArgParserTest, ParseAgainReplacesEverything)
{
    const char* first[] = {"p.exe", "--url=a", "--update", "x"};
    const char* second[] = {"q.exe"};
    ArgParser parser(4, first, ArgParser::UnregisteredOptionIsFlag);
    // Parsing again discards everything from the first call, including params and flags that the
    // new line lacks.
    parser.parse(1, second, ArgParser::UnregisteredOptionIsFlag);
    EXPECT_EQ(parser.args(), std::vector<std::string>{"q.exe"});
    EXPECT_EQ(parser.positional(), std::vector<std::string>{"q.exe"});
    EXPECT_TRUE(parser.params().empty());
    EXPECT_TRUE(parser.flags().empty());
}
