#include "LauncherCommon/Common/StringUtils.h"

#include <gtest/gtest.h>

TEST(StringUtilsTest, ConvertsBothWaysWhole)
{
    const std::string utf8 = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z"; // a é 日 😀 z
    const std::wstring wide = L"a\u00E9\u65E5\U0001F600z";
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(Utf8ToWide(utf8), wide);

    const std::wstring withNul(L"a\0b", 3);
    EXPECT_EQ(WideToUtf8(withNul), std::string("a\0b", 3));
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), withNul);

    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(Utf8ToWide(""), L"");
}

TEST(StringUtilsTest, IllFormedInputGetsTheReplacementCharacter)
{
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(WideToUtf8(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xEF\xBF\xBD" "b");
}

TEST(StringUtilsTest, StrictConversionRejectsIllFormedInput)
{
    EXPECT_EQ(StrictUtf8ToWide("a\xC3\xA9\xF0\x9F\x98\x80z"), L"a\u00E9\U0001F600z");
    EXPECT_EQ(StrictUtf8ToWide("a\xFF" "b"), L"");
    EXPECT_EQ(StrictUtf8ToWide("a\xED\xA0\x80"), L""); // an encoded surrogate
    EXPECT_EQ(StrictUtf8ToWide(""), L"");
}

TEST(StringUtilsTest, ComparesIgnoringAsciiCaseOnly)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Channel", "cHANNEL", true},
        {"abc", "abcd", false},
        {"", "", true},
        {"a-1_Z", "A-1_z", true},
        {"\xC3\xA9", "\xC3\x89", false}, // é and É: bytes above 127 compare exactly
        {"\xC3\xA9", "\xC3\xA9", true},
        {"[", "{", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }

    // Every pair of bytes: equal ones, and the ASCII letters with their other case, and nothing else.
    auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(CharEqualsIgnoreCase(static_cast<char>(a), static_cast<char>(b)), fold(a) == fold(b))
                << a << " / " << b;
        }
    }
}

TEST(StringUtilsTest, NarrowPathTextOfPlainCharactersConverts)
{
    // What a multi-byte code page makes of it is tested in CodePage932Test.
    EXPECT_EQ(StrictNarrowPathToWide("C:\\dir\\name-1_2"), L"C:\\dir\\name-1_2");
    EXPECT_EQ(StrictNarrowPathToWide(""), L"");
}
