/*
 * Exercises WinRegistry against a real key under HKEY_CURRENT_USER that the fixture recreates for
 * every test. Each test holds two handles to that key. raw_ serves helpers that call the registry
 * API directly, to plant malformed data and to inspect the exact stored type and bytes. reg_ is
 * the wrapper under test. The cases cover typed queries with their type and size checks, setters
 * and their terminator rules, how create, open and close hand over handles, access bits, volatile
 * keys, deletions, and subKeys, whose log lines are captured and matched one by one.
 */
#include "LauncherCommon/Common/WinRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RecordingLogHandler.h"
#include "RegistryTestKey.h"
#include "TestSupport.h"

using launcher_common::WinRegistry;
using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// "Grüße" in UTF-8 and UTF-16.
const std::string kUmlautText = "Gr\xC3\xBC\xC3\x9F" "e";
// The two spellings let tests check the UTF-8/UTF-16 conversion in both directions; each umlaut
// takes two bytes in UTF-8 but one unit in UTF-16.
const std::wstring kUmlautWide = L"Gr\u00FC\u00DFe";

using test_support::BytesOf;
using test_support::LogRecord;
using test_support::WideBytes;

// One raw value to write, plus what a text query must return: the status always, and the text only
// when the status is ERROR_SUCCESS. what labels the case in trace output.
struct TextCase {
    const char* what;
    DWORD type;
    std::string bytes;
    LSTATUS status;
    std::string text;
};

// Every test works below its own key, removed before and after the test.
class WinRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // raw_ gets its own handle with read and write rights for the helpers that bypass the
        // wrapper. The wrapper then opens the same path separately, so the two handles are
        // independent.
        const LSTATUS status = testKey_.recreate(KEY_READ | KEY_WRITE, raw_);
        ASSERT_EQ(status, ERROR_SUCCESS) << test_support::Win32ErrorText(status);
        const LSTATUS opened = reg_.open(HKEY_CURRENT_USER, path(), WinRegistry::ReadWrite);
        ASSERT_EQ(opened, ERROR_SUCCESS) << test_support::Win32ErrorText(opened);
    }

    void TearDown() override
    {
        reg_.close();
        raw_.reset();
        testKey_.remove();
    }

    // The wrapper takes UTF-8 paths, so the key's wide path is converted for calls such as open
    // and create.
    std::string path() const { return WideToUtf8(testKey_.path()); }

    // Writes a value exactly as given, bypassing the wrapper, to build malformed cases. The system
    // adds a terminator to text data that lacks one when a NUL character happens to follow the
    // given bytes in memory, so non-NUL padding follows them here.
    void writeRaw(const std::wstring& name, DWORD type, const std::string& bytes)
    {
        // Only bytes.size() is passed, so, for example, the 4 bytes of L"ab" are stored as 4 bytes
        // and gain no terminator from whatever follows in memory.
        const std::string padded = bytes + "\xFF\xFF";
        const LSTATUS status = RegSetValueExW(raw_.get(), name.c_str(), 0, type,
                                              reinterpret_cast<const BYTE*>(padded.data()),
                                              static_cast<DWORD>(bytes.size()));
        ASSERT_EQ(status, ERROR_SUCCESS) << test_support::Win32ErrorText(status);
    }

    // The value's type and bytes as stored, or type REG_NONE when it cannot be read.
    std::pair<DWORD, std::string> readRaw(const std::wstring& name, HKEY key = nullptr)
    {
        // A null key means the fixture's key; a sub-key handle can be passed instead.
        key = key ? key : raw_.get();
        DWORD type = REG_NONE;
        DWORD size = 0;
        // The first call passes no buffer and only learns the type and size; the second call fills
        // a buffer of that size.
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return {REG_NONE, {}};
        }
        std::string bytes(size, '\0');
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
            ERROR_SUCCESS) {
            return {REG_NONE, {}};
        }
        // The string is cut to the count the second call reports, so it holds exactly the stored
        // bytes.
        bytes.resize(size);
        return {type, bytes};
    }

    // Each case written raw as "v", then read with `query`: the text only on success.
    template <std::size_t N>
    void checkTextQuery(const TextCase (&cases)[N],
                        LSTATUS (WinRegistry::*query)(const std::string&, std::string&) const)
    {
        // The member pointer lets one runner drive both queryStringValue and
        // queryMultiStringValue; every case overwrites the same value "v".
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            writeRaw(L"v", c.type, c.bytes);
            // The sentinel shows that a failing query leaves its output alone.
            std::string text = "untouched";
            EXPECT_EQ((reg_.*query)("v", text), c.status);
            EXPECT_EQ(text, c.status == ERROR_SUCCESS ? c.text : "untouched");
        }
    }

    bool keyExists(const std::wstring& subKey)
    {
        HKEY key = nullptr;
        // Any failure to open counts as absent, whether the key is missing or access is refused.
        if (RegOpenKeyExW(raw_.get(), subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

    void createRawKey(const std::wstring& subKey)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(raw_.get(), subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Declared before raw_ and reg_, so it is constructed first and destroyed after both handles.
    const test_support::RegistryTestKey testKey_{L"WinRegistry"};
    launcher_common::UniqueRegKey raw_;
    WinRegistry reg_;
};

// --- queries ----------------------------------------------------------------------------------

struct NumberCase {
    const char* what;
    // qword selects queryQWORDValue instead of queryDWORDValue; value is compared only when the
    // query succeeds.
    bool qword;
    DWORD type;
    std::string bytes;
    LSTATUS status;
    std::uint64_t value;
};

TEST_F(WinRegistryTest, NumberQueriesCheckTypeAndSize)
{
    // Traces: a 4-byte REG_BINARY fits a DWORD but has the wrong type, so it gives
    // ERROR_INVALID_DATA. A 6-byte REG_SZ overflows the 4-byte buffer and gives ERROR_MORE_DATA,
    // so the size overflow is reported before the type. Data of the right type but too short, 0 or
    // 2 bytes, is invalid. A REG_DWORD_BIG_ENDIAN or binary value of the right length is still
    // refused.
    const NumberCase cases[] = {
        {"dword", false, REG_DWORD, BytesOf<std::uint32_t>(0x12345678), ERROR_SUCCESS, 0x12345678},
        {"4-byte binary", false, REG_BINARY, BytesOf<std::uint32_t>(7), ERROR_INVALID_DATA, 0},
        {"6-byte string", false, REG_SZ, WideBytes(L"ab\0"sv), ERROR_MORE_DATA, 0},
        {"big-endian dword", false, REG_DWORD_BIG_ENDIAN, BytesOf<std::uint32_t>(7), ERROR_INVALID_DATA, 0},
        {"2-byte dword", false, REG_DWORD, "\x01\x02", ERROR_INVALID_DATA, 0},
        {"0-byte dword", false, REG_DWORD, "", ERROR_INVALID_DATA, 0},
        {"qword", true, REG_QWORD, BytesOf<std::uint64_t>(0x0102030405060708), ERROR_SUCCESS,
         0x0102030405060708},
        {"dword read as qword", true, REG_DWORD, BytesOf<std::uint32_t>(7), ERROR_INVALID_DATA, 0},
        {"8-byte binary", true, REG_BINARY, BytesOf<std::uint64_t>(7), ERROR_INVALID_DATA, 0},
        {"12-byte binary", true, REG_BINARY, std::string(12, '\x01'), ERROR_MORE_DATA, 0},
        {"4-byte qword", true, REG_QWORD, BytesOf<std::uint32_t>(7), ERROR_INVALID_DATA, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(L"v", c.type, c.bytes);
        // 0xDEADBEEF fits both widths, so one comparison checks the untouched output for either
        // query.
        std::uint64_t value = 0xDEADBEEF;
        LSTATUS status = ERROR_SUCCESS;
        if (c.qword) {
            status = reg_.queryQWORDValue("v", value);
        } else {
            std::uint32_t dword = 0xDEADBEEF;
            status = reg_.queryDWORDValue("v", dword);
            // The DWORD is widened even after a failure, so its untouched sentinel still compares
            // equal.
            value = dword;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, status == ERROR_SUCCESS ? c.value : 0xDEADBEEF) << "written only on success";
    }
}

TEST_F(WinRegistryTest, StringQueryNeedsTerminatedText)
{
    // REG_SZ and REG_EXPAND_SZ pass, while REG_MULTI_SZ and REG_BINARY don't. The data must end in
    // a UTF-16 NUL, and zero bytes count as empty text. Odd sizes split: 3 bytes give
    // ERROR_MORE_DATA, 1 byte gives ERROR_INVALID_DATA. Text stops at the first NUL, and expand
    // strings come back unexpanded.
    const TextCase cases[] = {
        {"terminated", REG_SZ, WideBytes(L"ab\0"sv), ERROR_SUCCESS, "ab"},
        {"embedded NUL cuts the text", REG_SZ, WideBytes(L"ab\0cd\0"sv), ERROR_SUCCESS, "ab"},
        {"expand stays unexpanded", REG_EXPAND_SZ, WideBytes(L"%SystemRoot%\\x\0"sv), ERROR_SUCCESS, "%SystemRoot%\\x"},
        {"non-ASCII", REG_SZ, WideBytes(kUmlautWide + L'\0'), ERROR_SUCCESS, kUmlautText},
        {"0 bytes", REG_SZ, "", ERROR_SUCCESS, ""},
        {"lone NUL", REG_SZ, WideBytes(L"\0"sv), ERROR_SUCCESS, ""},
        {"no terminator", REG_SZ, WideBytes(L"ab"sv), ERROR_INVALID_DATA, ""},
        {"1 byte", REG_SZ, "a", ERROR_INVALID_DATA, ""},
        {"3 bytes", REG_SZ, WideBytes(L"a\0"sv).substr(0, 3), ERROR_MORE_DATA, ""},
        {"multi-string", REG_MULTI_SZ, WideBytes(L"a\0\0"sv), ERROR_INVALID_DATA, ""},
        {"binary", REG_BINARY, WideBytes(L"a\0"sv), ERROR_INVALID_DATA, ""},
    };
    checkTextQuery(cases, &WinRegistry::queryStringValue);
}

TEST_F(WinRegistryTest, MultiStringQueryNeedsDoubleTerminatorAndGivesFirstString)
{
    // Two trailing UTF-16 NULs are required, and only the first string is returned. Traces: 2 or 3
    // bytes give ERROR_INSUFFICIENT_BUFFER, 0 or 1 byte gives ERROR_INVALID_DATA, and 5 bytes give
    // ERROR_MORE_DATA. A single terminator or a REG_SZ type is invalid.
    const TextCase cases[] = {
        {"two strings", REG_MULTI_SZ, WideBytes(L"a\0b\0\0"sv), ERROR_SUCCESS, "a"},
        {"empty list", REG_MULTI_SZ, WideBytes(L"\0\0"sv), ERROR_SUCCESS, ""},
        {"2 bytes", REG_MULTI_SZ, WideBytes(L"\0"sv), ERROR_INSUFFICIENT_BUFFER, ""},
        {"3 bytes", REG_MULTI_SZ, WideBytes(L"\0\0"sv).substr(0, 3), ERROR_INSUFFICIENT_BUFFER, ""},
        {"1 byte", REG_MULTI_SZ, "a", ERROR_INVALID_DATA, ""},
        {"0 bytes", REG_MULTI_SZ, "", ERROR_INVALID_DATA, ""},
        {"single terminator", REG_MULTI_SZ, WideBytes(L"ab\0"sv), ERROR_INVALID_DATA, ""},
        {"no terminator", REG_MULTI_SZ, WideBytes(L"ab"sv), ERROR_INVALID_DATA, ""},
        {"5 bytes", REG_MULTI_SZ, WideBytes(L"a\0\0"sv).substr(0, 5), ERROR_MORE_DATA, ""},
        {"plain string", REG_SZ, WideBytes(L"a\0\0"sv), ERROR_INVALID_DATA, ""},
    };
    checkTextQuery(cases, &WinRegistry::queryMultiStringValue);
}

TEST_F(WinRegistryTest, BinaryQueryTakesOnlyBinaryAndValueQueryTakesAnything)
{
    // The first 3 bytes of UTF-16 "ab", an odd length that the text queries reject.
    const std::string odd = WideBytes(L"ab"sv).substr(0, 3);
    writeRaw(L"bin", REG_BINARY, "\x01\x00\x02"s);
    writeRaw(L"empty", REG_BINARY, "");
    writeRaw(L"odd", REG_SZ, odd);

    // Starting non-empty shows that a successful read replaces the contents rather than appending
    // to them.
    std::vector<std::uint8_t> data{9};
    EXPECT_EQ(reg_.queryBinaryValue("bin", data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 0, 2}));
    EXPECT_EQ(reg_.queryBinaryValue("empty", data), ERROR_SUCCESS);
    EXPECT_TRUE(data.empty());

    data = {9};
    // A REG_SZ value fails the type check, and data stays as it was.
    EXPECT_EQ(reg_.queryBinaryValue("odd", data), ERROR_INVALID_DATA);
    EXPECT_EQ(data, std::vector<std::uint8_t>{9});

    DWORD type = REG_NONE;
    // queryValue applies no type or size check; it returns the stored type and bytes as they are.
    EXPECT_EQ(reg_.queryValue("odd", type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(data.begin(), data.end()), odd);
}

TEST_F(WinRegistryTest, MissingValueGivesFileNotFoundAndLeavesOutputs)
{
    std::uint32_t dword = 5;
    std::uint64_t qword = 5;
    std::string text = "x";
    std::string multi = "x";
    std::vector<std::uint8_t> bytes{5};
    std::vector<std::uint8_t> raw{5};
    DWORD type = 5;
    // Each of the six queries reports a missing value as ERROR_FILE_NOT_FOUND and leaves its
    // output unchanged.
    EXPECT_EQ(reg_.queryDWORDValue("missing", dword), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.queryQWORDValue("missing", qword), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.queryStringValue("missing", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.queryMultiStringValue("missing", multi), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.queryBinaryValue("missing", bytes), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.queryValue("missing", type, raw), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(dword, 5u);
    EXPECT_EQ(qword, 5u);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(multi, "x");
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{5});
    EXPECT_EQ(raw, std::vector<std::uint8_t>{5});
    EXPECT_EQ(type, 5u);
}

TEST_F(WinRegistryTest, EmptyNameAddressesDefaultValue)
{
    // Written raw with its terminator, as the string query requires.
    writeRaw(L"", REG_SZ, WideBytes(L"default\0"sv));
    std::string text;
    EXPECT_EQ(reg_.queryStringValue("", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "default");
}

// --- setters ----------------------------------------------------------------------------------

TEST_F(WinRegistryTest, SettersStoreTypeAndBytes)
{
    const std::uint8_t blob[] = {0, 1, 2};
    // The integer setters store little-endian, so 0x01020304 becomes the bytes 04 03 02 01 below.
    // setValue stores its bytes verbatim under any given type.
    EXPECT_WIN32_OK(reg_.setDWORDValue("dword", 0x01020304));
    EXPECT_WIN32_OK(reg_.setQWORDValue("qword", 0x0102030405060708));
    EXPECT_WIN32_OK(reg_.setBinaryValue("binary", blob, sizeof(blob)));
    EXPECT_WIN32_OK(reg_.setValue("raw", REG_DWORD_BIG_ENDIAN, "\x01\x02\x03\x04", 4));
    // Five bytes with an embedded NUL are passed; only the text before the NUL is stored.
    EXPECT_WIN32_OK(reg_.setStringValue("text", std::string("ab\0cd", 5)));
    EXPECT_WIN32_OK(reg_.setStringValue("expand", "%TEMP%", REG_EXPAND_SZ));
    EXPECT_WIN32_OK(reg_.setStringValue("umlaut", kUmlautText));
    EXPECT_WIN32_OK(reg_.setStringValue("empty", ""));
    // The UTF-8 value name is converted, so reading it back by its wide form finds it.
    EXPECT_WIN32_OK(reg_.setDWORDValue(kUmlautText, 1));

    using Stored = std::pair<DWORD, std::string>;
    EXPECT_EQ(readRaw(L"dword"), (Stored{REG_DWORD, "\x04\x03\x02\x01"}));
    EXPECT_EQ(readRaw(L"qword"), (Stored{REG_QWORD, "\x08\x07\x06\x05\x04\x03\x02\x01"}));
    EXPECT_EQ(readRaw(L"binary"), (Stored{REG_BINARY, "\x00\x01\x02"s}));
    EXPECT_EQ(readRaw(L"raw"), (Stored{REG_DWORD_BIG_ENDIAN, "\x01\x02\x03\x04"}));
    EXPECT_EQ(readRaw(L"text"), (Stored{REG_SZ, WideBytes(L"ab\0"sv)})) << "only the part before the NUL";
    EXPECT_EQ(readRaw(L"expand"), (Stored{REG_EXPAND_SZ, WideBytes(L"%TEMP%\0"sv)}));
    EXPECT_EQ(readRaw(L"umlaut"), (Stored{REG_SZ, WideBytes(kUmlautWide + L'\0')}));
    EXPECT_EQ(readRaw(L"empty"), (Stored{REG_SZ, "\0\0"s})) << "empty text still has its terminator";
    EXPECT_EQ(readRaw(kUmlautWide).first, static_cast<DWORD>(REG_DWORD));
}

TEST_F(WinRegistryTest, StringSetterRefusesNonTextType)
{
    // REG_DWORD is refused with ERROR_INVALID_PARAMETER, and the value is not created.
    EXPECT_EQ(reg_.setStringValue("v", "text", REG_DWORD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(readRaw(L"v").first, static_cast<DWORD>(REG_NONE)) << "nothing written";
}

TEST_F(WinRegistryTest, MultiStringSetterAlwaysEndsWithDoubleNul)
{
    // Each stored list ends in two UTF-16 NULs. Empty input becomes the bare double terminator,
    // and input is taken string by string until an empty string or the end.
    const struct {
        std::string strings;
        std::wstring_view stored;
    } cases[] = {
        {"a\0b\0"s, L"a\0b\0\0"sv},
        {""s, L"\0\0"sv},
        {"a\0b"s, L"a\0b\0\0"sv}, // final NUL forgotten
        {"a"s, L"a\0\0"sv},
        {"a\0\0b\0"s, L"a\0\0"sv}, // an empty string ends the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.strings));
        EXPECT_WIN32_OK(reg_.setMultiStringValue("m", c.strings));
        EXPECT_EQ(readRaw(L"m"), std::make_pair(static_cast<DWORD>(REG_MULTI_SZ), WideBytes(c.stored)));
    }
}

TEST_F(WinRegistryTest, ValuesWrittenByTheWrapperReadBack)
{
    ASSERT_EQ(reg_.setDWORDValue("d", 42), ERROR_SUCCESS);
    // 1 << 40 lies beyond 32 bits, so a truncating write would not read back equal.
    ASSERT_EQ(reg_.setQWORDValue("q", 1ULL << 40), ERROR_SUCCESS);
    ASSERT_EQ(reg_.setStringValue("s", kUmlautText), ERROR_SUCCESS);
    ASSERT_EQ(reg_.setMultiStringValue("m", "first\0second\0"s), ERROR_SUCCESS);
    ASSERT_EQ(reg_.setMultiStringValue("none", ""), ERROR_SUCCESS);
    std::uint32_t d = 0;
    std::uint64_t q = 0;
    std::string s;
    std::string m;
    std::string none = "untouched";
    EXPECT_EQ(reg_.queryDWORDValue("d", d), ERROR_SUCCESS);
    EXPECT_EQ(reg_.queryQWORDValue("q", q), ERROR_SUCCESS);
    EXPECT_EQ(reg_.queryStringValue("s", s), ERROR_SUCCESS);
    EXPECT_EQ(reg_.queryMultiStringValue("m", m), ERROR_SUCCESS);
    EXPECT_EQ(reg_.queryMultiStringValue("none", none), ERROR_SUCCESS) << "an empty list reads back";
    EXPECT_EQ(d, 42u);
    EXPECT_EQ(q, 1ULL << 40);
    EXPECT_EQ(s, kUmlautText);
    EXPECT_EQ(m, "first");
    EXPECT_EQ(none, "");
}

TEST_F(WinRegistryTest, SetKeyValueCreatesSubKeyAndWritesText)
{
    // The arguments are sub-key path, text and value name. With the name left out, the text
    // becomes the sub-key's default value, as the reads below show. Missing keys along the path
    // are created.
    EXPECT_WIN32_OK(reg_.setKeyValue("a\\b", "text", "name"));
    EXPECT_WIN32_OK(reg_.setKeyValue("a", "default"));
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(raw_.get(), L"a\\b", 0, KEY_READ, &raw), ERROR_SUCCESS);
    launcher_common::UniqueRegKey sub(raw);
    EXPECT_EQ(readRaw(L"name", sub.get()), std::make_pair(static_cast<DWORD>(REG_SZ), WideBytes(L"text\0"sv)));
    ASSERT_EQ(RegOpenKeyExW(raw_.get(), L"a", 0, KEY_READ, &raw), ERROR_SUCCESS);
    sub.reset(raw);
    EXPECT_EQ(readRaw(L"", sub.get()), std::make_pair(static_cast<DWORD>(REG_SZ), WideBytes(L"default\0"sv)));
    // Only a lasting key takes a lasting child: the made sub-keys are not volatile.
    WinRegistry child;
    EXPECT_WIN32_OK(child.create(raw_.get(), "a\\b\\lasting", WinRegistry::ReadWrite, false));
}

// --- create, open, close ----------------------------------------------------------------------

TEST_F(WinRegistryTest, CreateReportsWhetherTheKeyIsNew)
{
    WinRegistry key;
    bool isNew = false;
    // The path starts at HKEY_CURRENT_USER. isNew is true on the first create and false when the
    // same key already exists.
    EXPECT_EQ(key.create(HKEY_CURRENT_USER, path() + "\\child", WinRegistry::ReadWrite, false, &isNew), ERROR_SUCCESS);
    EXPECT_TRUE(isNew);
    EXPECT_NE(key.handle(), nullptr);
    EXPECT_EQ(key.create(HKEY_CURRENT_USER, path() + "\\child", WinRegistry::ReadWrite, false, &isNew), ERROR_SUCCESS);
    EXPECT_FALSE(isNew);
    // Relative to the fixture's key, through intermediate keys that don't exist yet.
    EXPECT_EQ(key.create(reg_.handle(), "a\\b\\c", WinRegistry::ReadWrite, false), ERROR_SUCCESS)
        << "creates the whole chain";
    EXPECT_TRUE(keyExists(L"a\\b\\c"));
}

TEST_F(WinRegistryTest, FailedOpenOrCreateKeepsTheHeldKey)
{
    ASSERT_EQ(reg_.setDWORDValue("v", 7), ERROR_SUCCESS);
    const HKEY held = reg_.handle();

    EXPECT_EQ(reg_.open(HKEY_CURRENT_USER, path() + "\\missing", WinRegistry::ReadWrite), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.handle(), held);

    WinRegistry closed;
    bool isNew = true;
    // A closed wrapper's handle is null, so the system refuses it. isNew is cleared even though
    // the call failed, and reg_ keeps its key.
    EXPECT_EQ(reg_.create(closed.handle(), "child", WinRegistry::ReadWrite, false, &isNew), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(reg_.handle(), held);

    std::uint32_t value = 0;
    EXPECT_EQ(reg_.queryDWORDValue("v", value), ERROR_SUCCESS) << "the held key still works";
    EXPECT_EQ(value, 7u);
}

TEST_F(WinRegistryTest, ReplacingOrClosingTheKeyClosesTheOldHandle)
{
    const HKEY first = reg_.handle();
    // Opening again replaces the held handle; RegFlushKey answering ERROR_INVALID_HANDLE shows the
    // old handle was closed.
    EXPECT_EQ(reg_.open(HKEY_CURRENT_USER, path(), WinRegistry::Read), ERROR_SUCCESS);
    EXPECT_NE(reg_.handle(), first);
    EXPECT_EQ(RegFlushKey(first), ERROR_INVALID_HANDLE);

    const HKEY second = reg_.handle();
    EXPECT_EQ(reg_.close(), ERROR_SUCCESS);
    EXPECT_EQ(reg_.handle(), nullptr);
    EXPECT_EQ(RegFlushKey(second), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg_.close(), ERROR_SUCCESS) << "nothing open";

    std::uint32_t value = 0;
    EXPECT_EQ(reg_.queryDWORDValue("v", value), ERROR_INVALID_HANDLE) << "the system answers for a null key";

    HKEY third = nullptr;
    {
        // Scoped so the destructor runs before the probe below.
        WinRegistry scoped;
        ASSERT_EQ(scoped.open(HKEY_CURRENT_USER, path(), WinRegistry::Read), ERROR_SUCCESS);
        third = scoped.handle();
    }
    EXPECT_EQ(RegFlushKey(third), ERROR_INVALID_HANDLE) << "the destructor closes";
}

TEST_F(WinRegistryTest, AccessBitsLimitWhatTheKeyMayDo)
{
    ASSERT_EQ(reg_.setDWORDValue("v", 1), ERROR_SUCCESS);
    // Access 0 still opens successfully but grants neither reading nor writing.
    const struct {
        WinRegistryAccess access;
        LSTATUS read;
        LSTATUS write;
    } cases[] = {
        {WinRegistry::Read, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {WinRegistry::Write, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {WinRegistry::ReadWrite, ERROR_SUCCESS, ERROR_SUCCESS},
        {0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        WinRegistry key;
        ASSERT_EQ(key.open(HKEY_CURRENT_USER, path(), c.access), ERROR_SUCCESS);
        std::uint32_t value = 0;
        EXPECT_EQ(key.queryDWORDValue("v", value), c.read);
        EXPECT_EQ(key.setDWORDValue("v", 1), c.write);
    }
}

TEST_F(WinRegistryTest, VolatileKeyTakesOnlyVolatileChildren)
{
    WinRegistry volatileKey;
    // Created volatile under the fixture's key; the system then refuses a non-volatile child with
    // ERROR_CHILD_MUST_BE_VOLATILE.
    ASSERT_EQ(volatileKey.create(reg_.handle(), "volatile", WinRegistry::ReadWrite, true), ERROR_SUCCESS);
    WinRegistry child;
    EXPECT_EQ(child.create(volatileKey.handle(), "stable", WinRegistry::ReadWrite, false),
              ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_EQ(child.create(volatileKey.handle(), "volatile", WinRegistry::ReadWrite, true), ERROR_SUCCESS);
}

// --- deletion ---------------------------------------------------------------------------------

TEST_F(WinRegistryTest, DeleteValueAndFlush)
{
    writeRaw(L"v", REG_DWORD, BytesOf<std::uint32_t>(1));
    // Flush is only checked for success. The delete then removes the value, and a second delete
    // reports it missing.
    EXPECT_WIN32_OK(reg_.flush());
    EXPECT_WIN32_OK(reg_.deleteValue("v"));
    EXPECT_EQ(readRaw(L"v").first, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(reg_.deleteValue("v"), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinRegistryTest, DeleteSubKeyRemovesOnlyLeaves)
{
    createRawKey(L"parent\\child");
    // A key with children is not deleted; any failure code is accepted here.
    EXPECT_NE(reg_.deleteSubKey("parent"), ERROR_SUCCESS);
    EXPECT_TRUE(keyExists(L"parent\\child"));
    EXPECT_WIN32_OK(reg_.deleteSubKey("parent\\child"));
    EXPECT_FALSE(keyExists(L"parent\\child"));
    EXPECT_TRUE(keyExists(L"parent"));
    EXPECT_EQ(reg_.deleteSubKey("missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinRegistryTest, RecurseDeleteKeyRemovesTheWholeTree)
{
    for (const wchar_t* key : {L"tree\\a\\b\\c", L"tree\\a\\d", L"tree\\e", L"sibling"}) {
        createRawKey(key);
    }
    // A value inside the tree shows that the recursive delete also clears keys that hold values.
    ASSERT_EQ(reg_.setKeyValue("tree\\a\\b", "text", "value"), ERROR_SUCCESS);
    EXPECT_WIN32_OK(reg_.recurseDeleteKey("tree"));
    EXPECT_FALSE(keyExists(L"tree"));
    EXPECT_TRUE(keyExists(L"sibling"));
    EXPECT_EQ(reg_.recurseDeleteKey("tree"), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinRegistryTest, DeletionsRefuseAnEmptySubKeyPath)
{
    // An empty path names the held key itself; deleting it would take the whole area with it.
    createRawKey(L"child");
    EXPECT_EQ(reg_.deleteSubKey(""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(reg_.recurseDeleteKey(""), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(keyExists(L"child"));
    // Writing afterwards shows the held key itself was not removed.
    EXPECT_WIN32_OK(reg_.setDWORDValue("still-there", 1));
}

// --- subKeys ----------------------------------------------------------------------------------

TEST_F(WinRegistryTest, SubKeysListsEveryChildWithoutLogging)
{
    const auto records = test_support::RecordLogs();
    EXPECT_TRUE(reg_.subKeys().empty());

    // 255 characters is the longest key name the registry allows, so the name buffer is used at
    // its limit.
    const std::string longName(255, 'x');
    for (const std::wstring& name : {std::wstring(L"one"), std::wstring(L"two"), kUmlautWide, Utf8ToWide(longName)}) {
        createRawKey(name);
    }
    // The grandchild must not appear; only direct children are listed.
    createRawKey(L"one\\grandchild");
    std::vector<std::string> names = reg_.subKeys();
    // The order of enumeration isn't relied on, so both lists are sorted before comparing.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"one", "two", kUmlautText, longName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // A successful listing logs nothing.
    EXPECT_TRUE(records->empty());
}

// Matches one log line of subKeys by function, level and exact message.
testing::Matcher<const LogRecord&> SubKeysLine(int level, const std::string& message)
{
    using testing::Field;
    return testing::AllOf(Field(&LogRecord::function, "launcher_common::WinRegistry::subKeys"),
                          Field(&LogRecord::message, message), Field(&LogRecord::level, level));
}

// The log of a listing that never reads an entry: a warning for each of indexes 0 to 3, then one
// error as the fourth failure ends the loop.
std::vector<testing::Matcher<const LogRecord&>> GiveUpLines()
{
    return {SubKeysLine(LogLevel::Warn, "Failed to enum sub key at:0, skip"),
            SubKeysLine(LogLevel::Warn, "Failed to enum sub key at:1, skip"),
            SubKeysLine(LogLevel::Warn, "Failed to enum sub key at:2, skip"),
            SubKeysLine(LogLevel::Warn, "Failed to enum sub key at:3, skip"),
            SubKeysLine(LogLevel::Error, "Failed to enum sub key too many times, abort")};
}

TEST_F(WinRegistryTest, SubKeysWithoutKeyInfoEnumeratesUntilItGivesUp)
{
    const auto records = test_support::RecordLogs();
    WinRegistry closed;

    // The closed wrapper has no handle, so the key-info query fails with 6, ERROR_INVALID_HANDLE,
    // and the enumeration still runs until it gives up.
    EXPECT_TRUE(closed.subKeys().empty());

    auto expected = GiveUpLines();
    // The key-info warning comes first, ahead of the enumeration lines.
    expected.insert(expected.begin(), SubKeysLine(LogLevel::Warn, "Failed to get key info:6"));
    EXPECT_THAT(*records, testing::ElementsAreArray(expected));
}

// Entries that fail after some names were read: the names read before stay in the answer.
TEST_F(WinRegistryTest, SubKeysThatGiveUpKeepTheNamesReadBefore)
{
    for (const wchar_t* name : {L"k1", L"k2", L"k3", L"k4", L"k5", L"k6"}) {
        createRawKey(name);
    }
    const auto records = test_support::RecordLogs();
    // The first two entries read as usual; every later one fails as a name that grew would.
    const auto enumKey = [](HKEY key, DWORD index, LPWSTR name, LPDWORD length) -> LSTATUS {
        if (index >= 2) {
            return ERROR_MORE_DATA;
        }
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    };

    const std::vector<std::string> names = reg_.subKeys(enumKey);

    // The expected names are the first two of an unfiltered listing, which assumes both listings
    // see the entries in the same order.
    const std::vector<std::string> all = reg_.subKeys();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(names, std::vector<std::string>(all.begin(), all.begin() + 2));
    std::vector<testing::Matcher<const LogRecord&>> expected;
    // Failures at indexes 2 to 5 give four warnings, and the fourth brings the give-up error.
    for (int index = 2; index <= 5; ++index) {
        expected.push_back(SubKeysLine(LogLevel::Warn, "Failed to enum sub key at:" + std::to_string(index) + ", skip"));
    }
    expected.push_back(SubKeysLine(LogLevel::Error, "Failed to enum sub key too many times, abort"));
    EXPECT_THAT(*records, testing::ElementsAreArray(expected));
}

TEST_F(WinRegistryTest, SubKeysSkipsUnreadableEntriesAndGivesUpAfterTheFourth)
{
    for (const wchar_t* name : {L"k1", L"k2", L"k3", L"k4", L"k5"}) {
        createRawKey(name);
    }
    const auto records = test_support::RecordLogs();
    WinRegistry writeOnly; // may not enumerate
    // With five children, indexes 0 to 3 fail, and the listing gives up before index 4 is tried.
    ASSERT_EQ(writeOnly.open(HKEY_CURRENT_USER, path(), WinRegistry::Write), ERROR_SUCCESS);

    EXPECT_TRUE(writeOnly.subKeys().empty());

    // Windows also refuses the key info to this key; Wine gives it, so the count of five holds.
    std::vector<LogRecord> lines = *records;
    // Key-info error 5 is ERROR_ACCESS_DENIED; dropping that optional first line lets one
    // expectation serve both platforms.
    if (!lines.empty() && lines.front().message == "Failed to get key info:5") {
        lines.erase(lines.begin());
    }
    EXPECT_THAT(lines, testing::ElementsAreArray(GiveUpLines()));
}

} // namespace
