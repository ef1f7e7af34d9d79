// The Labs page over a settings store: without an updater the switch shows the stored choice and cannot
// change it; with one it toggles the choice.
#include "Vidav/SettingsUI/LabsPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(LabsPageTest, TheBetaSwitchChangesOnlyWhileAnUpdaterIsAttached) {
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    bool attached = false;
    LabsPage page({l10n, settings, [&] { return attached; }});
    int changes = 0;
    page.setOnChange([&] { ++changes; });
    EXPECT_FALSE(page.betaUpdates()) << "off on a fresh installation";
    EXPECT_FALSE(page.canChange());

    settings.setValue("betaUpdates", true);
    EXPECT_TRUE(page.betaUpdates()) << "the stored value, shown greyed";
    EXPECT_EQ(changes, 1);
    page.setBetaUpdates(false);
    EXPECT_EQ(settings.storedValue("betaUpdates"), JSONValue(true)) << "unchanged without an updater";

    attached = true;
    EXPECT_TRUE(page.canChange()) << "read at each look";
    page.setBetaUpdates(false);
    EXPECT_EQ(settings.storedValue("betaUpdates"), JSONValue(false));
    page.setBetaUpdates(true);
    EXPECT_TRUE(page.betaUpdates());
}

} // namespace
} // namespace vidav
