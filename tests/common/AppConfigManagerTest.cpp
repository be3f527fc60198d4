#include "LauncherCommon/Base/AppConfigManager.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "TestSupport.h"

using launcher_common::AppConfigManager;

TEST(AppConfigManagerTest, PublishesASealedConfiguration)
{
    test_support::TempDir dir;
    test_support::PublishConfig(dir.path(), test_support::ValidConfigJson());
    const auto& app = AppConfigManager::getModel().App;
    EXPECT_EQ(app.Region, "cn");
    EXPECT_EQ(app.Company, "LauncherTestCo");
    EXPECT_EQ(app.WebApiBaseUrl, "https://api.example.test");
    EXPECT_TRUE(AppConfigManager::isProduction());
}
