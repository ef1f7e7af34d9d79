// The built application on a private desktop, its Mascots page used as a new user would on a fresh home: the
// page opened from the sidebar with its defaults, "One mascot" chosen in the assignment picker, a creature of
// the gallery clicked, both kept in the settings file and shown again after a restart, read from the
// application's accessibility tree.
#include "SettingsTreeDesktop.h"
#include "Vidav/Creatures/CreatureCast.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class MascotsPageEndToEnd : public testing::SettingsTreeDesktop {
protected:
    void openMascots(const std::string& prefix) {
        ASSERT_NO_FATAL_FAILURE(openSettings(prefix));
        ASSERT_TRUE(openPage(settings, "Mascots")) << titleOf(settings);
        ASSERT_TRUE(testing::waitForLooking([&] { return shows("Mascot assignment", "combo"); }, 30s))
            << dump();
    }
    /// The row a picker shows as chosen, as a screen reader reads it.
    std::string chosen(const std::string& picker) const {
        const auto node = named(picker, "combo");
        return node ? accessibility.description(*node) : "<no " + picker + ">";
    }
    /// The celestial collection's second species: the one a new user clicks.
    static const SpeciesRecord& clicked() { return CreatureCast::builtInCollections().front().species.at(1); }
    bool storesSingle() const {
        return settingsSay("assert d['creatureAssignmentMode']=='single' and d['creatureSingleSpecies']=='" +
                           clicked().id + "'");
    }
};

TEST_F(MascotsPageEndToEnd, OnAFreshHomeOneMascotClickedInTheGalleryOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(openMascots("mascots-e2e"));
    EXPECT_EQ(chosen("Mascot assignment"), "Per project");
    EXPECT_EQ(chosen("Mascot collection"), "Celestial");
    EXPECT_TRUE(shows(clicked().name)) << dump();
    EXPECT_FALSE(shows(clicked().name, "button")) << "nothing to choose per project";
    shot("mascots-e2e-fresh");

    ASSERT_NO_FATAL_FAILURE(clickNode("Mascot assignment", "combo"));
    ASSERT_TRUE(testing::waitForLooking([&] { return onScreen("One mascot"); }, 30s)) << dump();
    const auto option = named("One mascot");
    ASSERT_TRUE(option.has_value());
    clickAt(QPoint(option->x + option->width / 2, option->y + option->height / 2));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Click a mascot to use it everywhere."); }, 30s))
        << dump();

    ASSERT_NO_FATAL_FAILURE(clickNode(clicked().name, "button"));
    ASSERT_TRUE(testing::waitForLooking([&] { return storesSingle(); }, 30s));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Selected"); }, 30s)) << dump();
    shot("mascots-e2e-single");

    desktop.stopClient(app);
    app = -1;
    EXPECT_TRUE(storesSingle());
    ASSERT_NO_FATAL_FAILURE(openMascots("mascots-e2e-again"));
    EXPECT_EQ(chosen("Mascot assignment"), "One mascot");
    EXPECT_TRUE(shows("Selected")) << dump();
    EXPECT_TRUE(shows("Click a mascot to use it everywhere."));
}

} // namespace
} // namespace vidav
