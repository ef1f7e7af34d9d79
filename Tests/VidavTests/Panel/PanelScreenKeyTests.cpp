// The screen key changes with everything the panel's build depends on, and with nothing else.
#include "Vidav/Panel/PanelScreenKey.h"

#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vidav {
namespace {

class PanelScreenKeyTests : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::setDefaultsOverride(store);
        SettingsManager::registerDefaults(*store);
    }
    void TearDown() override { SettingsStore::setDefaultsOverride(nullptr); }

    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
    const std::vector<PanelScreen> screens{{"eDP-1", {0, 0, 1512, 982}, {0, 24, 1512, 958}, 2},
                                           {"DP-1", {1512, 0, 1920, 1080}, {1512, 0, 1920, 1080}, 1}};
};

TEST_F(PanelScreenKeyTests, KeysTakenWithoutAChangeAreEqual) {
    const PanelScreenKey key = PanelScreenKey::current(screens);
    EXPECT_EQ(PanelScreenKey::current(screens), key);
    ASSERT_EQ(key.displays.size(), 2u);
    EXPECT_EQ(key.displays[0].id, "eDP-1");
    EXPECT_EQ(key.displays[0].menuBarHeight, 24);
    EXPECT_EQ(key.displays[0].backingScaleFactor, 2);
    EXPECT_EQ(key.notchHeightMode, "matchNotch");
    EXPECT_EQ(key.customNotchHeight, 37);
}

TEST_F(PanelScreenKeyTests, AnyChangeTheBuildDependsOnMakesTheKeyDiffer) {
    struct Case {
        const char* what;
        std::function<void(std::vector<PanelScreen>&)> change;
    };
    const Case cases[] = {
        {"a screen added",
         [](auto& s) {
             s.push_back({"HDMI-1", {3432, 0, 1280, 1024}, {3432, 0, 1280, 1024}, 1});
         }},
        {"a screen removed", [](auto& s) { s.pop_back(); }},
        {"the screens reordered", [](auto& s) { std::swap(s[0], s[1]); }},
        {"a resolution", [](auto& s) { s[1].geometry.width = 2560; }},
        {"a move", [](auto& s) { s[1].geometry.x = 1513; }},
        {"a scale", [](auto& s) { s[0].devicePixelRatio = 1.5; }},
        {"the top band", [](auto& s) { s[0].availableGeometry.y = 28; }},
        {"another output's name", [](auto& s) { s[1].name = "DP-2"; }},
    };
    const PanelScreenKey before = PanelScreenKey::current(screens);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PanelScreen> changed = screens;
        c.change(changed);
        EXPECT_NE(PanelScreenKey::current(changed), before);
    }
}

TEST_F(PanelScreenKeyTests, TheNotchHeightSettingsTakePartExactly) {
    const PanelScreenKey before = PanelScreenKey::current(screens);
    SettingsManager::shared().setCustomNotchHeight(37.0005);
    const PanelScreenKey moved = PanelScreenKey::current(screens);
    EXPECT_NE(moved, before);
    // A text naming no mode still counts as it stands.
    store->setValue("notchHeightMode", "tall");
    const PanelScreenKey unknownMode = PanelScreenKey::current(screens);
    EXPECT_NE(unknownMode, moved);
    EXPECT_EQ(unknownMode.notchHeightMode, "tall");
    SettingsManager::shared().setNotchHeightMode(NotchHeightMode::custom);
    EXPECT_NE(PanelScreenKey::current(screens), unknownMode);
}

TEST_F(PanelScreenKeyTests, ScreensWithEqualNameAndGeometryAreEqualDisplays) {
    const PanelScreen first{"", {0, 0, 800, 600}, {0, 0, 800, 600}, 1};
    PanelScreen second = first;
    EXPECT_EQ(PanelScreenKey::Display::of(first), PanelScreenKey::Display::of(second));
    second.geometry.y = 600;
    EXPECT_NE(PanelScreenKey::Display::of(first), PanelScreenKey::Display::of(second));
}

} // namespace
} // namespace vidav
