/*
 * Tests IniFileWriter and IniFile::save. They check the exact bytes written for new files, for
 * documents merged into an existing file, and for paths that cannot be written. Each case fills an
 * IniData, optionally read from disk first through IniFileReader, then runs the writer with its
 * pretty flag. The test then compares the file bytes, the last-write time, and the directory
 * listing, which must show no leftover temporary file. Merging keeps comments, blank lines and the
 * spacing of key lines. It rewrites every line end as "\r\n" and drops sections and keys the
 * document no longer holds.
 */
#include "LauncherCommon/Common/IniFile.h"
#include "LauncherCommon/Common/IniFileReader.h"
#include "LauncherCommon/Common/IniFileWriter.h"
#include "LauncherCommon/Common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "TestSupport.h"

namespace {

using Edit = std::function<void(IniData&)>;

// The result of read is ignored: for a missing file, read leaves the fresh document empty.
IniData ReadDocument(const std::filesystem::path& path)
{
    IniData document;
    IniFileReader(path.wstring(), false).read(document);
    return document;
}

// The order of these assignments is the order the keys are written in a new section, as
// "ConfigSection" shows. The empty primary_game is still written, as "primary_game=".
void SetConfigValues(IniData& document)
{
    document["zev"]["channel"] = "1";
    document["zev"]["sub_channel"] = "2";
    document["zev"]["cps"] = "abc";
    document["zev"]["primary_game"] = "";
}

// A document saved with the writer: `edit` fills it (after it was read from `original`, when
// the case has a file), and the file must then hold exactly `expected`.
struct SaveCase {
    const char* name;
    // With true, newly written lines use " = " and sections are separated by a blank line. An
    // empty value then leaves a trailing space, as in "x = ".
    bool pretty;
    std::string original;
    Edit edit;
    std::string expected;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

// Written where no file was, or over an empty file: the same bytes either way.
class IniFreshFileTest : public testing::TestWithParam<SaveCase> {};

TEST_P(IniFreshFileTest, WritesExactBytes)
{
    const SaveCase& c = GetParam();
    IniData document;
    c.edit(document);
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / "empty.ini", "");

    // The same document goes to a path with no file and to an empty file, and both must produce
    // the expected bytes.
    for (const auto* name : {L"missing.ini", L"empty.ini"}) {
        EXPECT_TRUE(IniFileWriter((dir / name).wstring(), c.pretty).write(document)) << name;
        EXPECT_EQ(test_support::ReadFileBytes(dir / name), c.expected) << name;
    }
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()).size(), 2U) << "no temporary file stays behind";
}

// "Empty" writes zero bytes. "EscapedKeyTrimmedValue" shows '=' in a key written as "\=" and the
// value trimmed of spaces, tabs and line ends. None of the cases writes a line end after the last
// line.
INSTANTIATE_TEST_SUITE_P(
    Documents, IniFreshFileTest,
    testing::Values(
        SaveCase{"ConfigSection", false, "", SetConfigValues,
                  "[zev]\r\nchannel=1\r\nsub_channel=2\r\ncps=abc\r\nprimary_game="},
        SaveCase{"Empty", false, "", [](IniData&) {}, ""},
        SaveCase{"SectionWithoutKeys", false, "",
                  [](IniData& d) {
                      // operator[] alone creates a section with no keys, and its header is still
                      // written.
                      d["a"];
                      d["b"]["k"] = "v";
                  },
                  "[a]\r\n[b]\r\nk=v"},
        SaveCase{"EscapedKeyTrimmedValue", false, "", [](IniData& d) { d["s"]["a=b"] = " \tv w \r\n"; },
                  "[s]\r\na\\=b=v w"},
        SaveCase{"Pretty", true, "",
                  [](IniData& d) {
                      d["a"]["k"] = "v";
                      d["b"];
                      d["c"]["x"] = "";
                  },
                  "[a]\r\nk = v\r\n\r\n[b]\r\n\r\n[c]\r\nx = "}),
    test_support::CaseName<SaveCase>);

// Merged into an existing file. A file that already holds the merged bytes is not written at all,
// down to its last-write time; any difference, a line end included, saves it.
class IniMergeTest : public testing::TestWithParam<SaveCase> {};

TEST_P(IniMergeTest, KeepsTheLayoutAndWritesExactBytes)
{
    const SaveCase& c = GetParam();
    test_support::TempDir dir;
    const auto path = dir / "config.ini";
    test_support::WriteFileBytes(path, c.original);
    // A fixed last-write time lets the test tell later whether the file was rewritten.
    const std::uint64_t old = 0x01D00000ULL << 32; // 2014
    ASSERT_TRUE(test_support::SetLastWriteTime(path, old));
    // Edits are applied on top of what was read from disk, so the writer merges into that file's
    // layout.
    IniData document = ReadDocument(path);
    c.edit(document);

    EXPECT_TRUE(IniFileWriter(path.wstring(), c.pretty).write(document));
    EXPECT_EQ(test_support::ReadFileBytes(path), c.expected);
    // Both sides must agree: the time stays unchanged exactly when the expected bytes equal the
    // original ones.
    EXPECT_EQ(test_support::LastWriteTime(path) == old, c.expected == c.original) << "written only when it changes";
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()).size(), 1U) << "no temporary file stays behind";
}

const std::string Bom = "\xEF\xBB\xBF";
// The header is uppercase, sub_channel is empty, and the file uses only "\n" line ends.
const std::string ConfigFile = "; settings\n[ZEV]\nchannel=1\nsub_channel=\nother=x\n\n[extra]\nk=v";
const std::string MergedConfig =
    "; settings\r\n[ZEV]\r\nchannel=1\r\nsub_channel=2\r\nother=x\r\ncps=abc\r\nprimary_game=\r\n\r\n[extra]\r\nk=v";

// A final line end in the original is kept as a final "\r\n". A new section follows the last line
// directly when the file had no final line end, and after a blank line when it had one or when
// pretty is set.
INSTANTIATE_TEST_SUITE_P(
    Files, IniMergeTest,
    testing::Values(
        SaveCase{"BomAndFinalLineFeed", false, Bom + ConfigFile + "\n", SetConfigValues, Bom + MergedConfig + "\r\n"},
        SaveCase{"BomWithoutFinalLineFeed", false, Bom + ConfigFile, SetConfigValues, Bom + MergedConfig},
        SaveCase{"AlreadyMerged", false, MergedConfig, SetConfigValues, MergedConfig},
        SaveCase{"AlreadyMergedAfterBom", false, Bom + MergedConfig, SetConfigValues, Bom + MergedConfig},
        SaveCase{"EmptyFileEmptyDocument", false, "", [](IniData&) {}, ""},
        SaveCase{"BomOnlyEmptyDocument", false, Bom, [](IniData&) {}, Bom},
        SaveCase{"NewSectionAfterLastLine", false, "[a]\nk=1", [](IniData& d) { d["B"]["x"] = "1"; },
                  "[a]\r\nk=1\r\n[b]\r\nx=1"},
        SaveCase{"NewSectionAfterFinalLineEnd", false, "[a]\nk=1\n", [](IniData& d) { d["b"]["x"] = "1"; },
                  "[a]\r\nk=1\r\n\r\n[b]\r\nx=1"},
        SaveCase{"PrettyNewSection", true, "[a]\nk=1", [](IniData& d) { d["b"]["x"] = "1"; },
                  "[a]\r\nk=1\r\n\r\n[b]\r\nx = 1"},
        SaveCase{"PrettyNewSectionAfterFinalLineEnd", true, "[a]\nk=1\n",
                  [](IniData& d) {
                      // Both new sections go after the existing text, each preceded by a blank
                      // line in pretty mode; "[c]" has no keys and ends the file without a line
                      // end.
                      d["b"]["x"] = "1";
                      d["c"];
                  },
                  "[a]\r\nk=1\r\n\r\n[b]\r\nx = 1\r\n\r\n[c]"},
        SaveCase{"ClearedDocument", false,
                  "; head\n[a]\nk=1\n\n; in a\n\n[b]\n[c]\n\nx=2\n; tail\n", [](IniData& d) { d.clear(); },
                  "; head\r\n; in a\r\n\r\n; tail\r\n"},
        SaveCase{"RemovedSectionBetweenKeptOnes", false, "[a]\nk=1\n\n[gone]\nx=1\n\n; c\n[b]\nj=2\n\n",
                  [](IniData& d) {
                      // Clearing and re-adding a and b leaves only [gone] removed. Its header, its
                      // key, and the blank line after its key disappear, but the comment "; c"
                      // stays.
                      d.clear();
                      d["a"]["k"] = "1";
                      d["b"]["j"] = "2";
                  },
                  "[a]\r\nk=1\r\n\r\n; c\r\n[b]\r\nj=2\r\n\r\n"},
        SaveCase{"KeptHeaderRightAfterRemovedOne", false, "[gone]\n[kept]\n\nk=1\n",
                  [](IniData& d) {
                      // The removed header directly before "[kept]" is dropped, while the blank
                      // line inside the kept section stays.
                      d.clear();
                      d["kept"]["k"] = "1";
                  },
                  "[kept]\r\n\r\nk=1\r\n"},
        SaveCase{"BlankLineIsNotEmpty", false, "[gone]\n \n\n", [](IniData& d) { d.clear(); }, " \r\n"},
        SaveCase{"RemovedKey", false, "[a]\nk=1\nj=2\n; c",
                  [](IniData& d) {
                      // The removed key's line goes, and the trailing comment stays without
                      // gaining a line end.
                      d.clear();
                      d["a"]["j"] = "2";
                  },
                  "[a]\r\nj=2\r\n; c"},
        SaveCase{"ChangedValues", false, "[s]\nx = 1 ; note\nk=\nj =  \n  m=old\n",
                  [](IniData& d) {
                      // Only the value part of each line is replaced. Indentation and the spacing
                      // around '=' stay, and " new " is trimmed to "new". The old "1 ; note"
                      // counts wholly as the value, so the note goes with it.
                      d["s"]["x"] = "2";
                      d["s"]["k"] = "5";
                      d["s"]["j"] = "5";
                      d["s"]["m"] = " new ";
                  },
                  "[s]\r\nx = 2\r\nk=5\r\nj =  5\r\n  m=new\r\n"},
        SaveCase{"PrettyChangedValues", true, "[s]\nx=1\nk=\ny= 1",
                  [](IniData& d) {
                      d["s"]["x"] = "2";
                      d["s"]["k"] = "5";
                      d["s"]["y"] = "2";
                  },
                  "[s]\r\nx= 2\r\nk=5\r\ny= 2"},
        SaveCase{"ValueBeginningWithEscapedEquals", false, "[s]\nk=\\=old", [](IniData& d) { d["s"]["k"] = "new"; },
                  "[s]\r\nk=new"},
        SaveCase{"EscapedKeyChanged", false, "[s]\na\\=b = 1", [](IniData& d) { d["s"]["a=b"] = "2"; },
                  "[s]\r\na\\=b = 2"},
        SaveCase{"RepeatedKeyLines", false, "[a]\nk=1\nk=2\n", [](IniData& d) { d["a"]["k"] = "3"; },
                  "[a]\r\nk=3\r\nk=3\r\n"},
        SaveCase{"NewKeysAtTheEndOfEachBlock", false, "[a]\nk=1\n; c\n\n[b]\nz=1\n[A]\nj=2\n",
                  [](IniData& d) { d["a"]["n"] = "new"; },
                  "[a]\r\nk=1\r\nn=new\r\n; c\r\n\r\n[b]\r\nz=1\r\n[A]\r\nj=2\r\nn=new\r\n"},
        SaveCase{"NewKeyRightAfterHeader", false, "[a]\n; c\n[b]", [](IniData& d) { d["a"]["k"] = "v"; },
                  "[a]\r\nk=v\r\n; c\r\n[b]"},
        SaveCase{"UnchangedDocumentIsNormalised", false,
                  std::string("top=1\r\n[s]\r\na=1\r\nb\0c=2\nx\ry=3\r\ngarbage\r\n", 40), [](IniData&) {},
                  "[s]\r\na=1\r\nbc=2\r\nxy=3\r\n"}),
    test_support::CaseName<SaveCase>);

// The key is written with its '=' escaped and the value trimmed; reading the file back unescapes
// the key.
TEST(IniFileSaveTest, SavedValuesReadBackNormalised)
{
    test_support::TempDir dir;
    const std::wstring path = (dir / "config.ini").wstring();
    {
        IniFile ini(path);
        ini.setValue("ZEV", "Channel", "1");
        ini.setValue("ZEV", "a=b", "  spaced  ");
        EXPECT_TRUE(ini.save());
    }
    EXPECT_EQ(test_support::ReadFileBytes(dir / "config.ini"), "[zev]\r\nchannel=1\r\na\\=b=spaced");
    IniFile ini(path);
    EXPECT_EQ(ini.getValue("zev", "a=b"), "spaced");
    EXPECT_EQ(ini.getValue("zev", "channel"), "1");
}

TEST(IniFileSaveTest, UnusablePathsAreRefused)
{
    test_support::TempDir dir;
    std::filesystem::create_directory(dir / "config.ini");
    IniFile onDirectory((dir / "config.ini").wstring());
    onDirectory.setValue("s", "k", "v");
    // A directory at the target path makes save fail, and the directory must survive.
    EXPECT_FALSE(onDirectory.save());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.ini"));

    IniFile inMissingDirectory((dir / "missing" / "config.ini").wstring());
    inMissingDirectory.setValue("s", "k", "v");
    EXPECT_FALSE(inMissingDirectory.save());

    IniFile withoutPath(L"");
    withoutPath.setValue("s", "k", "v");
    EXPECT_FALSE(withoutPath.save());

    // None of the three refused saves may leave a file behind.
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), std::vector<std::filesystem::path>{L"config.ini"});
}

TEST(IniFileSaveTest, NonAsciiPathIsWrittenAndMerged)
{
    test_support::TempDir dir;
    // A folder name outside ASCII checks that the wide path is used for both writing and merging.
    const auto folder = dir / L"\u0434\u0430\u043D\u043D\u044B\u0435 \u65E5\u672C";
    std::filesystem::create_directory(folder);
    const auto path = folder / L"c\u00F6nfig.ini";
    {
        IniFile ini(path.wstring());
        ini.setValue("zev", "channel", "1");
        EXPECT_TRUE(ini.save());
    }
    IniFile ini(path.wstring());
    EXPECT_EQ(ini.getValue("zev", "channel"), "1");
    ini.setValue("zev", "channel", "2");
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(test_support::ReadFileBytes(path), "[zev]\r\nchannel=2");
    // After the second save, only the ini file itself may remain in the folder.
    EXPECT_EQ(test_support::DirectoryEntries(folder), std::vector<std::filesystem::path>{path.filename()});
}

// A handle without delete sharing, as another program may keep on the file, keeps it from being
// replaced; the save then writes the values in place.
TEST(IniFileSaveTest, FileHeldOpenIsSavedInPlace)
{
    test_support::TempDir dir;
    const auto path = dir / "config.ini";
    test_support::WriteFileBytes(path, "\xEF\xBB\xBF; keep\n[zev]\nchannel=1\n");
    IniFile ini(path.wstring());
    ini.setValue("zev", "channel", "2");
    ini.setValue("zev", "cps", "abc");

    launcher_common::UniqueHandle holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // On failure, the message shows the Windows error text for GetLastError.
    ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
    EXPECT_TRUE(ini.save());
    // The handle is closed before the bytes are read back.
    holder.reset();

    // The byte order mark and the comment are kept, and the final "\r\n" follows from the original
    // ending in a line feed.
    EXPECT_EQ(test_support::ReadFileBytes(path), "\xEF\xBB\xBF; keep\r\n[zev]\r\nchannel=2\r\ncps=abc\r\n");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), std::vector<std::filesystem::path>{L"config.ini"});
}

} // namespace
