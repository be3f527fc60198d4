/*
 * Checks the error box text: stage and step in brackets, then the system message for the error
 * code, then the detail, joined with nothing between them.
 */
#include "startup/ErrorBox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "LauncherCommon/Common/Win32Error.h"

namespace {

TEST(ErrorBoxTest, CodesThenSystemTextThenDetail)
{
    const std::wstring detail = L"\"C:\\Games\\ZEV\\3.12.0.2187\\ZEV.exe\" url=\"zev://a b\"";
    const std::wstring systemText = FormatWin32Error(ERROR_FILE_NOT_FOUND);
    ASSERT_GT(systemText.size(), 1u);
    EXPECT_EQ(ErrorBoxText(2, 0, ERROR_FILE_NOT_FOUND, detail), L"[2-0]" + systemText + detail);
    // The system text starts with a colon, so it joins directly onto the bracketed codes.
    EXPECT_EQ(systemText.front(), L':');
}

TEST(ErrorBoxTest, CodeWithoutSystemTextAddsNothing)
{
    // A code with the customer bit set has no system text.
    EXPECT_EQ(ErrorBoxText(1, 2, 0x20001234u, L""), L"[1-2]");
    EXPECT_EQ(ErrorBoxText(2, 1, 0x20001234u, L"\"x.exe\" "), L"[2-1]\"x.exe\" ");
}

} // namespace
