// The window manager's window list over a real X server, a real window manager and real clients.
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Platform/X11WindowList.h"

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <poll.h>

namespace vidav {
namespace {

using testing::XvfbDisplay;

std::size_t normalCount(const X11WindowSnapshot& snapshot) {
    return static_cast<std::size_t>(std::ranges::count_if(
        snapshot.windows, [](const WindowListEntry& window) { return window.layer == 0; }));
}

TEST(X11WindowListTests, NoWindowManagerGivesNoList) {
    XvfbDisplay desktop;
    const auto list = X11WindowList::connect(desktop.name().c_str());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->query(), std::nullopt);
    EXPECT_EQ(X11WindowList::connect(":65000"), nullptr);
}

TEST(X11WindowListTests, FrontWindowUnderOpenboxIsWhatTheWindowManagerCallsActive) {
    XvfbDisplay desktop({.windowManager = true});
    const pid_t first = desktop.startClient({"xterm", "-geometry", "80x24+40+60"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t second = desktop.startClient({"xterm", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    // The newest window takes the focus once the window manager has mapped it.
    ASSERT_TRUE(desktop.awaitDesktop([&] {
        const auto pid = desktop.run("xdotool getactivewindow getwindowpid");
        return pid && std::stoll(*pid) == second;
    }));

    const auto list = X11WindowList::connect(desktop.name().c_str());
    ASSERT_TRUE(list);
    const auto snapshot = list->query();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->windows.size(), 2u);
    EXPECT_EQ(normalCount(*snapshot), 2u);
    EXPECT_EQ(snapshot->activePid, second);
    // Front to back: the active window first.
    EXPECT_EQ(snapshot->windows[0].ownerPid, second);
    EXPECT_EQ(snapshot->windows[1].ownerPid, first);

    const auto bounds =
        ScreenDetector::frontmostApplicationWindowBounds(snapshot->activePid, getpid(), snapshot->windows);
    ASSERT_TRUE(bounds);
    // The size is xdotool's; its position counts the frame's offset of the client twice, so the position is
    // xwininfo's absolute corner of the same window.
    const auto window = desktop.run("xdotool getactivewindow");
    ASSERT_TRUE(window);
    const std::string id = window->substr(0, window->find('\n'));
    const auto geometry = desktop.run("xdotool getwindowgeometry " + id);
    const auto info = desktop.run("xwininfo -id " + id);
    ASSERT_TRUE(geometry && info);
    int width = 0;
    int height = 0;
    const auto sizeAt = geometry->find("Geometry:");
    ASSERT_NE(sizeAt, std::string::npos) << *geometry;
    ASSERT_EQ(std::sscanf(geometry->c_str() + sizeAt, "Geometry: %dx%d", &width, &height), 2) << *geometry;
    int x = 0;
    int y = 0;
    const auto xAt = info->find("Absolute upper-left X:");
    const auto yAt = info->find("Absolute upper-left Y:");
    ASSERT_TRUE(xAt != std::string::npos && yAt != std::string::npos) << *info;
    ASSERT_EQ(std::sscanf(info->c_str() + xAt, "Absolute upper-left X: %d", &x), 1);
    ASSERT_EQ(std::sscanf(info->c_str() + yAt, "Absolute upper-left Y: %d", &y), 1);
    EXPECT_EQ(*bounds, (PanelRect{double(x), double(y), double(width), double(height)}))
        << *geometry << *info;

    // Activating the first brings it to the front of the list. openbox may still be between the two
    // windows when xdotool has seen the first active (for a moment it names no active window at all), so
    // the list is asked again until the window manager has settled.
    ASSERT_TRUE(
        desktop.run("xdotool windowactivate --sync $(xdotool search --pid " + std::to_string(first) + ")"));
    std::optional<X11WindowSnapshot> again;
    EXPECT_TRUE(desktop.awaitDesktop([&] {
        again = list->query();
        return again && again->activePid == first;
    }));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->activePid, first);
    EXPECT_EQ(again->windows.front().ownerPid, first);
}

TEST(X11WindowListTests, AMinimisedWindowIsNotANormalWindowOnScreen) {
    XvfbDisplay desktop({.windowManager = true});
    const pid_t terminal = desktop.startClient({"xterm"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const auto list = X11WindowList::connect(desktop.name().c_str());
    ASSERT_TRUE(list);
    ASSERT_TRUE(desktop.run("xdotool windowminimize --sync $(xdotool search --pid " +
                            std::to_string(terminal) + ")"));
    // The window is unmapped before the window manager has told its new state; a loaded desktop can take a
    // while between the two, so the list is asked again until the state is there.
    auto snapshot = list->query();
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         snapshot && snapshot->windows.size() == 1 && snapshot->windows[0].layer != 1 &&
         std::chrono::steady_clock::now() < deadline;
         snapshot = list->query())
        ::poll(nullptr, 0, 20);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->windows.size(), 1u);
    EXPECT_EQ(snapshot->windows[0].ownerPid, terminal);
    EXPECT_EQ(snapshot->windows[0].layer, 1);
    EXPECT_EQ(ScreenDetector::frontmostApplicationWindowBounds(terminal, getpid(), snapshot->windows),
              std::nullopt);
}

} // namespace
} // namespace vidav
