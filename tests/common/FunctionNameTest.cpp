/*
 * Checks the helpers that turn a compiler's pretty function signature into the name stored in log
 * records. QualifiedFunctionName cuts away the return type, parameters, qualifiers and template or
 * lambda suffixes. DisplayFunctionName then rewrites anonymous namespaces: a top-level one becomes
 * a backtick form and one nested in a namespace becomes a parenthesised form. The last test logs
 * from functions in both kinds of anonymous namespace and reads the stored names back.
 */
#include "LauncherCommon/Common/FunctionName.h"

#include <gtest/gtest.h>

#include "LauncherCommon/Common/Log.h"
#include "RecordingLogHandler.h"

namespace {

struct PrettyCase {
    std::string_view pretty;
    std::string_view qualified;
};

// The inputs include return types whose template arguments contain spaces and commas, static and
// const, a constructor, operator< whose name holds '<', operator() whose name holds parentheses, a
// "[with ...]" template suffix, and a lambda suffix.
constexpr PrettyCase kPrettyCases[] = {
    {"std::string launcher_common::Json::Safe::sdump() const", "launcher_common::Json::Safe::sdump"},
    {"static nlohmann::json launcher_common::Json::Safe::sparse(const std::string&)",
     "launcher_common::Json::Safe::sparse"},
    {"launcher_common::Version::Version()", "launcher_common::Version::Version"},
    {"std::map<std::__cxx11::basic_string<char>, bool> {anonymous}::Read(int)", "{anonymous}::Read"},
    {"void ns::t(T) [with T = int]", "ns::t"},
    {"bool launcher_common::operator<(const Version&, const Version&)", "launcher_common::operator<"},
    {"void ns::B::operator()() const", "ns::B::operator()"},
    {"ns::B::l()::<lambda()>", "ns::B::l"},
    {"int wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)", "wWinMain"},
};

TEST(FunctionNameTest, CutsTheQualifiedNameOutOfPrettyFunction)
{
    for (const auto& c : kPrettyCases) {
        EXPECT_EQ(launcher_common::QualifiedFunctionName(c.pretty), c.qualified) << c.pretty;
    }
}

TEST(FunctionNameTest, NamesAnonymousNamespacesAsTheLogExpects)
{
    // An anonymous namespace at the top level and one inside launcher_common are spelt
    // differently; a name without one passes through unchanged.
    EXPECT_EQ(launcher_common::DisplayFunctionName("{anonymous}::ReadTextFile"), "`anonymous-namespace'::ReadTextFile");
    EXPECT_EQ(launcher_common::DisplayFunctionName("launcher_common::{anonymous}::GetGPUInfo"),
              "launcher_common::(anonymous namespace)::GetGPUInfo");
    EXPECT_EQ(launcher_common::DisplayFunctionName("launcher_common::HotSwapping::MoveCoreComponentsIfNeeded"),
              "launcher_common::HotSwapping::MoveCoreComponentsIfNeeded");
}

void LogFromTopLevelAnonymous()
{
    LOG_INFO << "top";
}

} // namespace

namespace launcher_common {
namespace {

void LogFromNestedAnonymous()
{
    // Logged from inside a lambda, yet the record names the enclosing function, just as
    // "ns::B::l()::<lambda()>" reduces to "ns::B::l".
    [] { LOG_INFO << "nested"; }();
}

} // namespace
} // namespace launcher_common

TEST(FunctionNameTest, LogRecordsCarryTheCallersName)
{
    // Records are captured from here on, so only the two calls below add to them.
    auto records = test_support::RecordLogs();
    LogFromTopLevelAnonymous();
    launcher_common::LogFromNestedAnonymous();
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].function, "`anonymous-namespace'::LogFromTopLevelAnonymous");
    EXPECT_EQ((*records)[1].function, "launcher_common::(anonymous namespace)::LogFromNestedAnonymous");
    EXPECT_EQ((*records)[1].fileName, "FunctionNameTest.cpp");
}
