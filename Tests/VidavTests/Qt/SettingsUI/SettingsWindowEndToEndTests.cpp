// The built application on a private desktop with a window manager: the idle bar's gear opens the one
// settings window, the expanded header's gear fronts it, and after a close the gear opens a fresh one on
// General. Found and looked at with xdotool, xprop and xwininfo, as a person's tools would.
#include "SettingsWindowDesktop.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using SettingsWindowEndToEnd = testing::SettingsWindowDesktop;

TEST_F(SettingsWindowEndToEnd, TheGearOpensOneWindowFrontsItAndOpensAFreshOneAfterAClose) {
    // The idle bar's gear opens the window on General.
    ASSERT_NO_FATAL_FAILURE(openFromIdleGear("settings-e2e"));
    const std::string first = seen[0].first;
    const std::string geometry = desktop.run("xwininfo -id " + first).value_or("");
    EXPECT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 680"), std::string::npos) << geometry;
    shotOnceDrawn("settings-e2e-opened", first);

    // A session from the real bridge: the expanded header's gear fronts the same window, no second one.
    for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"}) {
        testing::BridgeChild child(
            {"--source", "claude"},
            testing::readFile(testing::sharedFixture(std::string("claude-code/bash-turn/") + file)));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
        EXPECT_EQ(child.exitStatus(), 0);
    }
    desktop.run("xdotool windowminimize " + first);
    ASSERT_TRUE(waitForWindows([](const auto& windows) { return windows.empty(); }));
    ASSERT_TRUE(clickGearUntil(
        "settings-e2e-expanded", 30, [&](const QImage& image) { return panelRightEdge(image, 30) > 0; },
        [](const auto& windows) { return windows.size() == 1; }));
    EXPECT_EQ(seen[0].first, first) << "the open window came to the front";
    shotOnceDrawn("settings-e2e-fronted", first);

    // Closed by the window manager, as its close button does; the gear then builds a new window on General.
    // Asked of the window manager itself (_NET_CLOSE_WINDOW) rather than by alt+F4, a key that goes to
    // whichever window holds the focus by then, which on a loaded desktop need not be this one.
    ASSERT_TRUE(desktop.run("wmctrl -i -c " + first));
    ASSERT_TRUE(waitForWindows([](const auto& windows) { return windows.empty(); }));
    EXPECT_NE(desktop.run("xwininfo -id " + first + " 2>&1").value_or("BadWindow").find("IsViewable"), 0u);
    ASSERT_TRUE(clickGearUntil(
        "settings-e2e-reopen", 30, [&](const QImage& image) { return panelRightEdge(image, 30) > 0; },
        [](const auto& windows) { return windows.size() == 1 && windows[0].second == "General"; }));
    const std::string second = seen[0].first;
    EXPECT_NE(second, first) << "a fresh window";
    shotOnceDrawn("settings-e2e-reopened", second);
}

} // namespace
} // namespace vidav
