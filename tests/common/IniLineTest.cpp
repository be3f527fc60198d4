/*
 * Tests the text helpers IniTrim, IniToLower and IniReplaceAll, and the line classifier
 * ParseIniLine. ParseIniLine sorts one line into a kind and returns its trimmed name and value
 * through an output pair. The parameterised table fixes edge cases: header brackets, comments,
 * escaped '=' and bytes outside ASCII.
 */
#include "LauncherCommon/Common/IniLine.h"
#include "LauncherCommon/Common/IniText.h"

#include <gtest/gtest.h>

namespace {

TEST(IniTextTest, TrimRemovesTheSixBlanksOnlyAtTheEnds)
{
    // The six blanks are space, tab, "\r", "\n", "\f" and "\v". The inner space must survive, and
    // a line of blanks alone becomes empty.
    std::string text = " \t\r\n\f\va b\t\v\f\n\r ";
    IniTrim(text);
    EXPECT_EQ(text, "a b");
    text = " \t\r\n ";
    IniTrim(text);
    EXPECT_EQ(text, "");
}

TEST(IniTextTest, ToLowerChangesAsciiLettersOnly)
{
    // Only A to Z are folded. Bytes above 0x7F are left alone, so multi-byte UTF-8 text is
    // unchanged.
    std::string text = "AZaz09[]\xC3\x84\xC3\xA4";
    IniToLower(text);
    EXPECT_EQ(text, "azaz09[]\xC3\x84\xC3\xA4");
}

TEST(IniTextTest, ReplaceAllResumesAfterEachReplacement)
{
    std::string text = "a=b=c";
    IniReplaceAll(text, "=", "\\=");
    EXPECT_EQ(text, "a\\=b\\=c");
    text = "aaa";
    // The search resumes after the inserted text, so "aaa" becomes six a's instead of looping
    // forever. An empty pattern changes nothing.
    IniReplaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    text = "abc";
    IniReplaceAll(text, "", "x");
    EXPECT_EQ(text, "abc");
}

struct LineCase {
    const char* line;
    IniLineKind kind;
    const char* name;
    const char* value;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << '\'' << c.line << '\'';
}

class ParseIniLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseIniLineTest, ClassifiesAndSplits)
{
    const LineCase& c = GetParam();
    // The pair starts as "stale" to prove that the parser overwrites both parts, leaving them
    // empty for lines that are neither sections nor keys.
    std::pair<std::string, std::string> result{"stale", "stale"};
    EXPECT_EQ(ParseIniLine(c.line, result), c.kind) << c.line;
    EXPECT_EQ(result.first, c.name) << c.line;
    EXPECT_EQ(result.second, c.value) << c.line;
}

// For headers, "[a]b]" gives "a]b" and "[a]tail" gives "a", but "[s ; note]" is unrecognised. A
// bracket line that is not a header but holds '=' is read as a key line, so "[a=b" gives name
// "[a". In a key, "\=" becomes '=', and the split happens at the first unescaped '='. In a value,
// "\=" stays as written. A line whose only '=' is escaped is unrecognised.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseIniLineTest,
    testing::Values(LineCase{"", IniLineKind::None, "", ""},
                    LineCase{" \t ", IniLineKind::None, "", ""},
                    LineCase{"; note", IniLineKind::Comment, "", ""},
                    LineCase{"  ;x=1", IniLineKind::Comment, "", ""},
                    LineCase{"[Main]", IniLineKind::Section, "Main", ""},
                    LineCase{"  [ s p ]  ", IniLineKind::Section, "s p", ""},
                    LineCase{"[s] ; note", IniLineKind::Section, "s", ""},
                    LineCase{"[a]b]", IniLineKind::Section, "a]b", ""},
                    LineCase{"[a]tail", IniLineKind::Section, "a", ""},
                    LineCase{"[]", IniLineKind::Section, "", ""},
                    LineCase{"[s ; note]", IniLineKind::Unrecognised, "", ""},
                    LineCase{"[a=b", IniLineKind::KeyValue, "[a", "b"},
                    LineCase{"[a=b;c]", IniLineKind::KeyValue, "[a", "b"},
                    LineCase{"Channel = 1 ", IniLineKind::KeyValue, "Channel", "1"},
                    LineCase{"x = 1 ; note", IniLineKind::KeyValue, "x", "1 ; note"},
                    LineCase{"a\\=b = c", IniLineKind::KeyValue, "a=b", "c"},
                    LineCase{"a = b\\=c", IniLineKind::KeyValue, "a", "b\\=c"},
                    LineCase{"k\\==v", IniLineKind::KeyValue, "k=", "v"},
                    LineCase{"k=v=w", IniLineKind::KeyValue, "k", "v=w"},
                    LineCase{"=v", IniLineKind::KeyValue, "", "v"},
                    LineCase{"k=", IniLineKind::KeyValue, "k", ""},
                    LineCase{"a\\=b", IniLineKind::Unrecognised, "", ""},
                    LineCase{"a\\\\=b", IniLineKind::Unrecognised, "", ""},
                    LineCase{"just text", IniLineKind::Unrecognised, "", ""},
                    LineCase{"\xE5\x90\x8D = \xE5\x80\xBC", IniLineKind::KeyValue, "\xE5\x90\x8D", "\xE5\x80\xBC"}));

} // namespace
