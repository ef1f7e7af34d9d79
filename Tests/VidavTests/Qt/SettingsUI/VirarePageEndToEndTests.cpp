// The built application on a private desktop, its Virare page used as a new user would on a fresh home: the
// page opened from the sidebar, both master rows reading "Not detected" since the desktop chat app does not
// exist here, a mascot picked in the Virare picker, and that pick kept in the settings file
// and shown again after a restart, read from the application's accessibility tree.
#include "SettingsTreeDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class VirarePageEndToEnd : public testing::SettingsTreeDesktop {
protected:
    void openVirare(const std::string& prefix) {
        ASSERT_NO_FATAL_FAILURE(openSettings(prefix));
        ASSERT_TRUE(openPage(settings, "Claude App")) << titleOf(settings);
        ASSERT_TRUE(testing::waitForLooking([&] { return shows("Watch Virare tasks"); }, 30s)) << dump();
    }
    /// How many nodes named `name` are on the screen.
    int countShowing(const std::string& name) const {
        int count = 0;
        (void)find([&](const AccessibleNode& node) {
            count += node.name == name && node.showing ? 1 : 0;
            return false;
        });
        return count;
    }
    /// The row a picker shows as chosen, as a screen reader reads it.
    std::string chosen(const std::string& picker) const {
        const auto node = named(picker, "combo");
        return node ? accessibility.description(*node) : "<no " + picker + ">";
    }
    std::string settingsFile() const {
        const std::filesystem::path file = home() / ".config/vidav/settings.json";
        return std::filesystem::exists(file) ? testing::readFile(file) : "<no settings file>";
    }
    /// The one rule the settings file holds is the Virare row's take-turns rule.
    bool storesTakeTurns() const {
        return settingsSay("r=json.loads(d['creatureRules']); assert len(r)==1; x=r[0]; "
                           "assert (x['scope'],x['target'],x['assignment'],x['pool'])=="
                           "('cli','virare','rotate','active') and 'speciesID' not in x");
    }
};

TEST_F(VirarePageEndToEnd, OnThisDesktopBothMastersReadNotDetectedAndAPickOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(openVirare("virare-e2e"));
    EXPECT_TRUE(shows("Watch Claude Chat sessions"));
    EXPECT_EQ(countShowing("Not detected"), 2) << dump();
    EXPECT_FALSE(onScreen("Watch Virare tasks", "check")) << "no switch without the app";
    EXPECT_FALSE(onScreen("Watch Claude Chat sessions", "check"));
    EXPECT_EQ(chosen("Mascot in Virare tasks"), "Same as everywhere");
    EXPECT_EQ(chosen("Mascot in Claude Chat sessions"), "Same as everywhere");
    shot("virare-e2e-fresh");

    // The Virare picker opened with a click and its take-turns row clicked.
    ASSERT_NO_FATAL_FAILURE(clickNode("Mascot in Virare tasks", "combo"));
    ASSERT_TRUE(testing::waitForLooking([&] { return onScreen("Take turns"); }, 30s)) << dump();
    shot("virare-e2e-picker");
    const auto row = named("Take turns");
    ASSERT_TRUE(row.has_value());
    clickAt(QPoint(row->x + row->width / 2, row->y + row->height / 2));
    ASSERT_TRUE(testing::waitForLooking([&] { return storesTakeTurns(); }, 30s)) << settingsFile();
    ASSERT_TRUE(
        testing::waitForLooking([&] { return chosen("Mascot in Virare tasks") == "Take turns"; }, 30s))
        << dump();

    desktop.stopClient(app);
    app = -1;
    EXPECT_TRUE(storesTakeTurns());
    ASSERT_NO_FATAL_FAILURE(openVirare("virare-e2e-again"));
    EXPECT_TRUE(
        testing::waitForLooking([&] { return chosen("Mascot in Virare tasks") == "Take turns"; }, 30s))
        << dump();
    EXPECT_EQ(chosen("Mascot in Claude Chat sessions"), "Same as everywhere");
    shot("virare-e2e-after-restart");
}

} // namespace
} // namespace vidav
