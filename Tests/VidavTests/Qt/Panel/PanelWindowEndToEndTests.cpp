// The built application's panel window on a private X desktop with openbox and an xterm, looked at with the
// tools a person would use: where it sits, what the window manager is told, and how full screen hides it.
#include "PanelDesktop.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

using testing::panelFacts;
using testing::panelWindow;
using testing::waitForLooking;

TEST(PanelWindowEndToEndTests, ThePanelHangsAtTheTopCentreAsADockAndHidesInFullScreen) {
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const pid_t xterm = desktop.startClient({"xterm", "-geometry", "80x24+0+0"});
    ASSERT_GT(xterm, 0);
    ASSERT_TRUE(desktop.awaitDesktop([&] { return desktop.managedWindowCount() >= 1; }));
    ::vidav::testing::markFirstRunSeenInThisHome();
    const pid_t app = desktop.startClient({"env", "QT_QPA_PLATFORM=xcb", vidav::testing::paths::app});
    ASSERT_GT(app, 0);
    std::string window;
    ASSERT_TRUE(waitForLooking(
        [&] {
            window = panelWindow(desktop, app);
            return !window.empty() && panelFacts(desktop, window).find("IsViewable") != std::string::npos;
        },
        120s));

    const std::string shown = panelFacts(desktop, window);
    // 620 wide on a 1280 screen, centred, hanging from the very top.
    EXPECT_NE(shown.find("Absolute upper-left X:  330"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Absolute upper-left Y:  0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Width: 620"), std::string::npos) << shown;
    EXPECT_NE(shown.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), std::string::npos) << "every desktop";
    const auto states = desktop.run("xprop -id " + window + " _NET_WM_STATE").value_or("");
    for (const char* state : {"ABOVE", "SKIP_TASKBAR", "SKIP_PAGER"})
        EXPECT_NE(states.find(state), std::string::npos) << state << " in " << states;
    const auto focused = desktop.run("xdotool getwindowfocus").value_or("");
    EXPECT_EQ(focused.find(std::to_string(std::stoul(window, nullptr, 16))), std::string::npos)
        << "showing takes no focus";

    // Full screen switches no desktop on X11: the active window's state tells it. The window manager may not
    // have named the terminal's window yet on a loaded desktop, so wmctrl is asked again until it finds it. A
    // person makes the window they work in full screen: the terminal is activated first, since on a loaded
    // desktop the window manager may not have given it the focus it maps with.
    const auto fullScreen = [&](const std::string& change) {
        return waitForLooking(
            [&] {
                return desktop.run("wmctrl -a xterm").has_value() &&
                       desktop.run("wmctrl -r xterm -b " + change + ",fullscreen").has_value();
            },
            30s);
    };
    ASSERT_TRUE(fullScreen("add"));
    EXPECT_TRUE(waitForLooking(
        [&] {
            return panelFacts(desktop, window).find("accepts input or input focus: False") !=
                   std::string::npos;
        },
        60s))
        << panelFacts(desktop, window);
    EXPECT_NE(panelFacts(desktop, window).find("IsViewable"), std::string::npos)
        << "hidden by rule stays mapped";

    // Leaving it is found by the exit poll.
    ASSERT_TRUE(fullScreen("remove"));
    EXPECT_TRUE(waitForLooking(
        [&] {
            return panelFacts(desktop, window).find("accepts input or input focus: True") !=
                   std::string::npos;
        },
        60s))
        << panelFacts(desktop, window);
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
