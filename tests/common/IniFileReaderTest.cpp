/*
 * Tests reading INI files: how IniFileReader splits raw bytes into lines and detects a leading
 * byte order mark, how it fills an IniData document, and how IniFile looks up, sets, clears and
 * reloads values on top of that document. Each test writes exact bytes into a fresh temporary
 * directory through test_support, reads them back, and compares the results. Section and key names
 * are trimmed and lower-cased. Sections and keys keep the order in which they first appear, and a
 * repeated key overwrites the earlier value in its original position.
 */
#include "LauncherCommon/Common/IniFile.h"
#include "LauncherCommon/Common/IniFileReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// One table row: the raw file bytes, whether the reader should report a byte order mark, and the
// lines readLines should return.
struct ReadLinesCase {
    const char* name;
    std::string bytes;
    bool hasBom;
    Lines lines;
};

// gtest prints this in failure messages, so a case shows up by its name instead of as its raw
// bytes.
void PrintTo(const ReadLinesCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniReadLinesTest : public testing::TestWithParam<ReadLinesCase> {};

TEST_P(IniReadLinesTest, SplitsTheFileIntoLines)
{
    const ReadLinesCase& c = GetParam();
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "config.ini", c.bytes);

    IniFileReader reader((dir / "config.ini").wstring(), false);
    // The table pins how lines are split. "\n" ends a line and a preceding "\r" is dropped. A lone
    // "\r" and NUL bytes are removed, not treated as breaks, so "a\rb\rc" becomes one line "abc".
    // A final line feed adds an empty last line. Empty input gives no lines, but a file holding
    // only the mark gives one empty line.
    EXPECT_EQ(reader.readLines(), c.lines);
    // The mark counts only as all three bytes at the very start; two of them, or three after other
    // text, stay in the line as ordinary bytes.
    EXPECT_EQ(reader.hasBom, c.hasBom);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniReadLinesTest,
    testing::Values(ReadLinesCase{"Empty", "", false, {}},
                    ReadLinesCase{"OneLine", "a", false, {"a"}},
                    ReadLinesCase{"FinalLineFeed", "a\n", false, {"a", ""}},
                    ReadLinesCase{"OnlyLineFeeds", "\n\n", false, {"", "", ""}},
                    ReadLinesCase{"MixedLineEnds", "a\r\nb\nc", false, {"a", "b", "c"}},
                    ReadLinesCase{"CarriageReturnsOnly", "a\rb\rc", false, {"abc"}},
                    ReadLinesCase{"NulDropped", std::string("a\0b\r\n", 5), false, {"ab", ""}},
                    ReadLinesCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", true, {""}},
                    ReadLinesCase{"ByteOrderMark", "\xEF\xBB\xBF[s]\nk=v", true, {"[s]", "k=v"}},
                    ReadLinesCase{"PartialMark", "\xEF\xBB", false, {"\xEF\xBB"}},
                    ReadLinesCase{"MarkNotAtStart", "x\xEF\xBB\xBF", false, {"x\xEF\xBB\xBF"}}));

TEST(IniFileReaderTest, KeepsBlankCommentHeaderAndKeyLinesAsWritten)
{
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "config.ini",
                                 "; top\r\nloose=1\r\n  \r\n[S]  ; c\r\n  K = v \r\nnot a key\r\n\r\n");
    // Here the flag is true, and the test expects lines() to be available after read.
    IniFileReader reader((dir / "config.ini").wstring(), true);
    IniData document;

    ASSERT_TRUE(reader.read(document));
    ASSERT_TRUE(reader.lines());
    // "loose=1", which comes before any header, and "not a key", which is neither a key nor a
    // comment, are missing from the kept lines. The two trailing "\r\n" produce the two final
    // empty strings.
    EXPECT_EQ(*reader.lines(), (Lines{"; top", "  ", "[S]  ; c", "  K = v ", "", ""}));
    // A key before the first header does not create an unnamed section.
    EXPECT_FALSE(document.has(""));
    // The header "[S]  ; c" yields section "s", and "  K = v " yields key "k" with value "v".
    EXPECT_EQ(document.get("s").get("k"), "v");
}

TEST(IniFileReaderTest, MissingFileIsNotReadAndLeavesTheDocument)
{
    test_support::TempDir dir;
    IniFileReader reader((dir / "missing.ini").wstring(), true);
    IniData document;
    document["kept"]["k"] = "v";

    // A failed read returns false and leaves the caller's document as it was, with no clearing.
    EXPECT_FALSE(reader.read(document));
    EXPECT_EQ(document.get("kept").get("k"), "v");
}

TEST(IniFileTest, NamesIgnoreCaseAndBlanksAndTheLastValueWins)
{
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "config.ini", "[Main]\nChannel = 1 \nCHANNEL=2\n");
    IniFile ini((dir / "config.ini").wstring());

    // Lookups trim and lower-case both names, and "CHANNEL=2" replaces the trimmed " 1 ".
    EXPECT_EQ(ini.getValue("MAIN", "channel"), "2");
    EXPECT_EQ(ini.getValue(" main ", " Channel\t"), "2");
    EXPECT_TRUE(ini.hasSection("main"));
    EXPECT_TRUE(ini.hasKey("Main", "CHANNEL"));
    EXPECT_FALSE(ini.hasKey("main", "other"));
    EXPECT_FALSE(ini.hasKey("other", "channel"));
}

TEST(IniFileTest, DocumentKeepsTheOrderOfFirstAppearance)
{
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "config.ini",
                                 "top=0\n[b]\nz=1\n[A]\nk=1\nnokey\n[B]\ny=2\nZ=3\n[empty]\n[]\n=e\n");
    IniFileReader reader((dir / "config.ini").wstring(), false);
    IniData document;
    ASSERT_TRUE(reader.read(document));

    std::vector<std::string> sections;
    for (const auto& [name, section] : document) {
        sections.push_back(name);
    }
    // "top=0" is dropped. "[B]" reopens "b" instead of adding a section, and "[]" creates the
    // section named "".
    EXPECT_EQ(sections, (std::vector<std::string>{"b", "a", "empty", ""}));
    const IniSection b = document.get("b");
    const std::vector<std::pair<std::string, std::string>> keys(b.begin(), b.end());
    // "Z=3" overwrites z in place, so z stays ahead of y even though y was set later.
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{{"z", "3"}, {"y", "2"}}));
    // "nokey" is not a key line, so "a" keeps only k.
    EXPECT_EQ(document.get("a").size(), 1U);
    EXPECT_TRUE(document.get("empty").empty());
    EXPECT_EQ(document.get("").get(""), "e");
}

// Small sections are searched name by name and large ones through an index built as they grow:
// every name must stay findable, in any case, on both sides of that change and in a copy.
TEST(IniFileTest, ManyKeysAndSectionsStayFindableInTheirOrder)
{
    constexpr int kCount = 40;
    std::string text;
    for (int i = 0; i < kCount; ++i) {
        text += "[S" + std::to_string(i) + "]\n";
    }
    text += "[Big]\n";
    for (int i = 0; i < kCount; ++i) {
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    // "KEY3" overwrites key3 in its place, which is why position 3 later expects "last".
    text += "KEY3=last\n";
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "config.ini", text);
    IniFileReader reader((dir / "config.ini").wstring(), false);
    IniData read;
    ASSERT_TRUE(reader.read(read));
    const IniData document = read;

    // The 40 sections "S0" to "S39" plus "Big" give 41.
    ASSERT_EQ(document.size(), static_cast<std::size_t>(kCount + 1));
    for (int i = 0; i < kCount; ++i) {
        // The leading blank and the different case must still find "s0" to "s39".
        EXPECT_TRUE(document.has(" s" + std::to_string(i))) << i;
    }
    const IniSection* big = document.find("BIG");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->size(), static_cast<std::size_t>(kCount));
    int position = 0;
    for (const auto& [key, value] : *big) {
        EXPECT_EQ(key, "key" + std::to_string(position));
        EXPECT_EQ(value, position == 3 ? "last" : std::to_string(position));
        EXPECT_EQ(big->get("KEY" + std::to_string(position)), value);
        ++position;
    }
    // "key40" and "s40" are one past the last names written, so both lookups must fail.
    EXPECT_FALSE(big->has("key40"));
    EXPECT_EQ(document.find("s40"), nullptr);
}

TEST(IniFileTest, MissingOrEmptyFileGivesAnEmptyDocument)
{
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "empty.ini", "");
    for (const auto* name : {L"missing.ini", L"empty.ini"}) {
        IniFile ini((dir / name).wstring());
        EXPECT_FALSE(ini.hasSection("")) << name;
        EXPECT_EQ(ini.getValue("zev", "channel"), "") << name;
        // The earlier getValue on a missing section must not have created it.
        EXPECT_FALSE(ini.hasSection("zev")) << name; // reading created nothing
    }
    // reload is false when the file is missing, but an empty file still reads successfully.
    EXPECT_FALSE(IniFile((dir / "missing.ini").wstring()).reload());
    EXPECT_TRUE(IniFile((dir / "empty.ini").wstring()).reload());
}

TEST(IniFileTest, SetValueNormalisesNamesAndKeepsTheValue)
{
    test_support::TempDir dir;
    IniFile ini((dir / "config.ini").wstring());
    ini.setValue("ZEV", "Channel", " 1 ");
    ini.setValue("zev", "other", "x");
    ini.setValue("zev", "CHANNEL", " 2 ");

    // setValue lower-cases the names but stores the value verbatim, spaces included.
    EXPECT_EQ(ini.getValue("zev", "channel"), " 2 ");
    EXPECT_TRUE(ini.save());
    // Saving trims the value and writes "\r\n" between lines, with no line end after the last
    // line.
    EXPECT_EQ(test_support::ReadFileBytes(dir / "config.ini"), "[zev]\r\nchannel=2\r\nother=x")
        << "stored as zev, the second value replaced the first in its place";
    ini.clear();
    // clear empties the document held in memory.
    EXPECT_FALSE(ini.hasSection("zev"));
}

TEST(IniFileTest, ReloadReplacesUnsavedChangesAndPathStopsAtNul)
{
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "config.ini", "[s]\nk=disk\n");
    // Only the part of the path before the NUL is used, so this still reads config.ini.
    IniFile ini((dir / "config.ini").wstring() + std::wstring(1, L'\0') + L"ignored");
    ini.setValue("s", "k", "memory");
    ini.setValue("t", "k", "memory");

    // reload throws away unsaved changes, both to the existing section and the new one.
    EXPECT_TRUE(ini.reload());
    EXPECT_EQ(ini.getValue("s", "k"), "disk");
    EXPECT_FALSE(ini.hasSection("t"));
}

} // namespace
