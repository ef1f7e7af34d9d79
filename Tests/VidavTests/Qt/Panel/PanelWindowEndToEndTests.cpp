// The built application's panel window on a private X desktop with openbox and an xterm, looked at with the
// tools a person would use: where it sits, what the window manager is told, and how full screen hides it.
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <poll.h>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

/// Asks `condition` again every 20 ms until it holds or `limit` has passed. The window's own hints change
/// without any root property changing, so this waits on the application by looking, never for timing.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 20);
    }
    return true;
}

/// The panel's window id: the dock window the application's process owns.
std::string panelWindow(const XvfbDisplay& desktop, pid_t app) {
    const auto found =
        desktop.run("for w in $(xwininfo -root -tree | awk '/\"vidav\": \\(\"vidav\"/{print $1}'); do "
                    "xprop -id $w _NET_WM_PID _NET_WM_WINDOW_TYPE | grep -q 'PID(CARDINAL) = " +
                    std::to_string(app) +
                    "' && xprop -id $w _NET_WM_WINDOW_TYPE | grep -q DOCK && "
                    "echo $w; done");
    if (!found || found->empty())
        return {};
    return found->substr(0, found->find('\n'));
}

std::string facts(const XvfbDisplay& desktop, const std::string& window) {
    return desktop.run("xwininfo -id " + window + "; xprop -id " + window + " WM_HINTS _NET_WM_DESKTOP")
        .value_or("");
}

TEST(PanelWindowEndToEndTests, ThePanelHangsAtTheTopCentreAsADockAndHidesInFullScreen) {
    XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const pid_t xterm = desktop.startClient({"xterm", "-geometry", "80x24+0+0"});
    ASSERT_GT(xterm, 0);
    ASSERT_TRUE(desktop.awaitDesktop([&] { return desktop.managedWindowCount() >= 1; }));
    const pid_t app = desktop.startClient({"env", "QT_QPA_PLATFORM=xcb", VIDAV_APP_PATH});
    ASSERT_GT(app, 0);
    std::string window;
    ASSERT_TRUE(waitFor(
        [&] {
            window = panelWindow(desktop, app);
            return !window.empty() && facts(desktop, window).find("IsViewable") != std::string::npos;
        },
        120s));

    const std::string shown = facts(desktop, window);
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

    // Full screen switches no desktop on X11: the active window's state tells it.
    ASSERT_TRUE(desktop.run("wmctrl -r xterm -b add,fullscreen"));
    EXPECT_TRUE(waitFor(
        [&] {
            return facts(desktop, window).find("accepts input or input focus: False") != std::string::npos;
        },
        60s))
        << facts(desktop, window);
    EXPECT_NE(facts(desktop, window).find("IsViewable"), std::string::npos) << "hidden by rule stays mapped";

    // Leaving it is found by the exit poll.
    ASSERT_TRUE(desktop.run("wmctrl -r xterm -b remove,fullscreen"));
    EXPECT_TRUE(waitFor(
        [&] {
            return facts(desktop, window).find("accepts input or input focus: True") != std::string::npos;
        },
        60s))
        << facts(desktop, window);
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
