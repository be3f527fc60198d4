/*
 * Checks RootNameLength and RootLength against a table of Windows path forms. Each case gives the
 * expected root name and the expected root as prefixes of the path. The root is the root name
 * followed by every separator after it.
 */
#include "LauncherCommon/Common/PathRoot.h"

#include <string>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/StringUtils.h"

TEST(PathRootTest, FindsTheRootNameAndTheSeparatorsAfterIt)
{
    // Drive forms need a letter before the colon, as the "1:" case shows. Three leading
    // separators, or two with nothing after them, give no root name. Both kinds of separator
    // count, and runs of separators all belong to the root.
    struct Case {
        const wchar_t* path;
        const wchar_t* rootName;
        const wchar_t* root;
    } cases[] = {
        {L"C:\\Program Files\\x", L"C:", L"C:\\"},
        {L"C:\\\\/x", L"C:", L"C:\\\\/"},
        {L"c:", L"c:", L"c:"},
        {L"C:relative", L"C:", L"C:"},
        {L"1:\\x", L"", L""},
        {L"\\\\server\\share\\dir", L"\\\\server", L"\\\\server\\"},
        {L"//server/share", L"//server", L"//server/"},
        {L"\\\\server", L"\\\\server", L"\\\\server"},
        {L"\\\\.\\C:", L"\\\\.", L"\\\\.\\"},
        {L"\\\\?\\C:\\x", L"\\\\?", L"\\\\?\\"},
        {L"\\??\\C:\\x", L"\\??", L"\\??\\"},
        {L"\\\\.\\", L"\\\\.", L"\\\\.\\"},
        {L"\\\\\\x", L"", L"\\\\\\"},
        {L"\\\\", L"", L"\\\\"},
        {L"\\rooted", L"", L"\\"},
        {L"relative\\dir", L"", L""},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        const std::wstring path = c.path;
        // The lengths are compared as prefixes of the path, so a length past the end would show up
        // as a mismatch rather than as a crash.
        EXPECT_EQ(path.substr(0, RootNameLength(path)), c.rootName) << WideToUtf8(path);
        EXPECT_EQ(path.substr(0, RootLength(path)), c.root) << WideToUtf8(path);
    }
}
