#include "startup/ModuleInfo.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "VersionResource.h"

namespace {

const std::filesystem::path kLauncher = test_support::HostPath(LAUNCHER_EXE_PATH);
const std::filesystem::path kStandIn = test_support::HostPath(ZEV_STANDIN_EXE_PATH);

TEST(ModuleInfoTest, ModulePathIsTheRunningExecutable)
{
    const std::filesystem::path path = QueryModuleFilePath();
    EXPECT_EQ(path.parent_path(), test_support::ExecutableDirectory());
    EXPECT_EQ(path.filename(), L"launcher_program_tests.exe");
}

TEST(ModuleInfoTest, ProductVersionNotFileVersion)
{
    EXPECT_EQ(QueryProductVersion(kLauncher.wstring()), L"" LAUNCHER_PRODUCT_VERSION);
}

// Each failure returns after its error box, which comes back at once without a display.
TEST(ModuleInfoTest, NoVersionGivesEmptyText)
{
    test_support::TempDir dir;
    EXPECT_EQ(QueryProductVersion(kStandIn.wstring()), L""); // no version resource
    EXPECT_EQ(QueryProductVersion((dir / L"missing.exe").wstring()), L"");

    // A version resource without fixed file information has no numbers to read.
    const std::filesystem::path bare = dir / L"bare.exe";
    std::filesystem::copy_file(kStandIn, bare);
    ASSERT_TRUE(WriteVersionResourceWithoutFixedInfo(bare));
    EXPECT_EQ(QueryProductVersion(bare.wstring()), L"");
}

} // namespace
