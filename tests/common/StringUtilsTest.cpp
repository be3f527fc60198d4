#include "LauncherCommon/Common/StringUtils.h"

#include <gtest/gtest.h>

TEST(StringUtilsTest, Placeholder) { EXPECT_EQ(WideToUtf8(L"a"), "a"); }
