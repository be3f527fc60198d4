/*
 * Checks that a config starts at its defaults wherever one is made (built directly, taken from the
 * manager, or a bare app section), and that copying and assigning give members equal to the
 * source, which stay apart from it afterwards and survive assignment to itself.
 */
#include "LauncherCommon/Base/AppConfigManager.h"

#include <gtest/gtest.h>

#include "AppConfigFields.h"

using launcher_common::AppConfig;
using namespace app_config_test;

namespace {

// Every text empty, every flag false, every number 0, the map empty: only the product code is set.
void ExpectDefaults(const AppConfig& config)
{
    // Fields gives each member as a name and its text, so one check covers texts, flags and
    // numbers alike; any member other than the product code that holds a value fails with its name
    // shown.
    for (const auto& [name, value] : Fields(config)) {
        if (name == "App.Product") {
            EXPECT_EQ(value, "ZEV");
        } else {
            EXPECT_TRUE(value.empty() || value == "false" || value == "0") << name << " = " << value;
        }
    }
}

} // namespace

TEST(AppConfigTest, DefaultsHoldEverywhereTheModelIsCreated)
{
    ExpectDefaults(AppConfig{});
    ExpectDefaults(launcher_common::AppConfigManager::getModel());
    EXPECT_EQ(launcher_common::AppSection{}.Product, "ZEV");
}

TEST(AppConfigTest, CopyIsIndependentOfItsSource)
{
    const AppConfig source = FilledConfig();
    AppConfig copy = source;
    ExpectSameConfig(copy, source);

    // One key is added and one is overwritten in the copy's map; the source must still equal a
    // freshly filled config, which fails if the map were shared.
    copy.App.ThirdPartyLogin["third"] = true;
    copy.App.ThirdPartyLogin["first"] = false;
    ExpectSameConfig(source, FilledConfig());

    AppConfig assigned;
    assigned = source;
    ExpectSameConfig(assigned, source);
}

TEST(AppConfigTest, SelfAssignmentKeepsEveryMember)
{
    AppConfig config = FilledConfig();
    const AppConfig& alias = config;
    // Assigning through a reference to the same object must not clear any member before reading
    // it.
    config = alias;
    ExpectSameConfig(config, FilledConfig());
}
