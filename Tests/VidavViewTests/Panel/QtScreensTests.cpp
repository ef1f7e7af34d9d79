// The panel's screen answers over Qt's real screens on a private X desktop: openbox, and tint2 as the panel
// along the top whose strut the collapsed panel matches.
#include "Vidav/Platform/X11WindowList.h"
#include "Vidav/Qt/Panel/QtScreens.h"
#include "Vidav/Settings/SettingsManager.h"

#include "TestSupport.h"
#include "ViewTestHost.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace vidav {
namespace {

/// A tint2 panel 32 pixels tall across the top of the screen, reserving its height, with only a tray in it.
std::string topPanelConfig() {
    const auto path = testing::testHome() / "tint2-top.rc";
    testing::writeFile(path, "panel_items = S\n"
                             "panel_position = top center horizontal\n"
                             "panel_size = 100% 32\n"
                             "panel_layer = top\n"
                             "strut_policy = follow_size\n");
    return path.string();
}

struct HeightsByMode {
    double matchNotch = 0;
    double matchMenuBar = 0;
    double custom80 = 0;
};

HeightsByMode heightsOf(const QScreen& screen) {
    SettingsManager& settings = SettingsManager::shared();
    HeightsByMode heights;
    settings.setNotchHeightMode(NotchHeightMode::matchNotch);
    heights.matchNotch = QtScreens::topBarHeight(screen);
    settings.setNotchHeightMode(NotchHeightMode::matchMenuBar);
    heights.matchMenuBar = QtScreens::topBarHeight(screen);
    settings.setNotchHeightMode(NotchHeightMode::custom);
    settings.setCustomNotchHeight(80);
    heights.custom80 = QtScreens::topBarHeight(screen);
    settings.setNotchHeightMode(NotchHeightMode::matchNotch);
    return heights;
}

TEST(QtScreensTests, TheTopBandIsTheStrutOfADesktopPanelAlongTheTop) {
    testing::XvfbDisplay& display = testing::viewTestDisplay();
    display.startWindowManager();
    QScreen* const screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);

    // No panel reserves a band: the fallback height, whichever mode matches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->availableGeometry() == screen->geometry(); }, 20000))
        << screen->availableGeometry().top();
    HeightsByMode heights = heightsOf(*screen);
    EXPECT_EQ(heights.matchNotch, 25);
    EXPECT_EQ(heights.matchMenuBar, 25);
    EXPECT_EQ(heights.custom80, 60);

    // tint2 along the top: openbox takes its strut out of the work area, which Qt reports as it changes.
    const pid_t tint2 = display.startClient({"tint2", "-c", topPanelConfig()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->availableGeometry().top() > 0; }, 20000));
    EXPECT_EQ(screen->availableGeometry().top(), 32);
    heights = heightsOf(*screen);
    EXPECT_EQ(heights.matchNotch, 32);
    EXPECT_EQ(heights.matchMenuBar, 32);
    EXPECT_EQ(heights.custom80, 60);
    const auto listed = QtScreens::panelScreens();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].menuBarHeight(), 32);
    EXPECT_EQ(QtScreens::mainScreen(), listed[0]);

    // When the panel goes, so does its band.
    display.stopClient(tint2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->availableGeometry().top() == 0; }, 20000));
    EXPECT_EQ(heightsOf(*screen).matchMenuBar, 25);
}

TEST(QtScreensTests, TheOneScreenIsPreferredAndItsHousingWidthIsAShareOfItsWidth) {
    testing::XvfbDisplay& display = testing::viewTestDisplay();
    display.startWindowManager();
    const pid_t xterm = display.startClient({"xterm", "-geometry", "80x24+600+300"});
    ASSERT_GT(xterm, 0);
    ASSERT_TRUE(display.awaitDesktop([&] { return display.managedWindowCount() >= 1; }));
    const auto windowList = X11WindowList::connect(display.name().c_str());
    ASSERT_NE(windowList, nullptr);
    EXPECT_EQ(QtScreens::preferredScreen(windowList.get()), 0u);
    EXPECT_EQ(QtScreens::preferredScreen(nullptr), 0u);

    QScreen* const screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->geometry().width(), 1280); // the display's default size
    EXPECT_DOUBLE_EQ(QtScreens::notchWidth(*screen), 1280 * 0.14);
}

} // namespace
} // namespace vidav
