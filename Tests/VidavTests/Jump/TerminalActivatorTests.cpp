// The raisers over a fake workspace and over real xterms under openbox.
#include "Vidav/Jump/TerminalActivator.h"

#include "FakeWorkspace.h"
#include "TestSupport.h"
#include "Vidav/Platform/X11Workspace.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav {
namespace {

using testing::FakeWorkspace;

TEST(TerminalActivatorTests, MapsATerminalsNameToTheApplicationsName) {
    const struct {
        std::string_view name;
        std::string_view canonical;
    } cases[] = {
        {"apple_terminal", "Terminal"},
        {"WezTerm-nightly", "WezTerm"},
        {"cmux-terminal", "cmux"},
        {"ghostty", "Ghostty"},
        {"xghostty", "xghostty"},
        {"iTerm.app", "iTerm2"},
        {"kaku", "Kaku"},
        {"wez", "WezTerm"},
        {"Alacritty", "Alacritty"},
        {"lacritty", "Alacritty"},
        {"xterm-kitty", "kitty"},
        {"WarpTerminal", "Terminal"},
        {"warp", "Warp"},
        {"Hyper", "Hyper"},
        {"tabby", "Tabby"},
        {"rio", "Rio"},
        {"xterm", "xterm"},
        {"", ""},
    };
    for (const auto& example : cases)
        EXPECT_EQ(TerminalActivator::canonicalApplicationName(example.name), example.canonical)
            << example.name;
}

TEST(TerminalActivatorTests, RaisesOnlyWhatRunsAndUnhidesItFirst) {
    FakeWorkspace workspace;
    workspace.applications = {
        {.pid = 10, .bundleIdentifier = "org.wezfurlong.wezterm", .localizedName = "wezterm"},
        {.pid = 11, .bundleIdentifier = "XTerm", .localizedName = "XTerm", .hidden = true},
        {.pid = 12, .bundleIdentifier = "XTerm", .localizedName = "XTerm"}};
    TerminalActivator::activateByBundleId(workspace, "XTerm");
    EXPECT_EQ(workspace.unhidden, std::vector<std::int32_t>{11});
    EXPECT_EQ(workspace.activated, std::vector<std::int32_t>{11});

    workspace.activated.clear();
    TerminalActivator::bringToFront(workspace, "WezTerm-nightly"); // by identifier, letter case aside
    TerminalActivator::bringToFront(workspace, "xterm");
    EXPECT_EQ(workspace.activated, (std::vector<std::int32_t>{10, 11}));

    workspace.activated.clear();
    TerminalActivator::activateByBundleId(workspace, "com.apple.Terminal");
    TerminalActivator::activateByBundleId(workspace, "xterm"); // identifiers compare exactly
    TerminalActivator::bringToFront(workspace, "Ghostty");
    TerminalActivator::bringToFront(workspace, "");
    workspace.applications.clear();
    TerminalActivator::activateByBundleId(workspace, "XTerm");
    TerminalActivator::bringToFront(workspace, "xterm");
    EXPECT_TRUE(workspace.activated.empty());
    // Only the two raises of the hidden XTerm above unhid anything.
    EXPECT_EQ(workspace.unhidden, (std::vector<std::int32_t>{11, 11}));
}

/// The pid owning _NET_ACTIVE_WINDOW, as xdotool reads it.
std::optional<pid_t> activePid(const testing::XvfbDisplay& desktop) {
    const auto pid = desktop.run("xdotool getactivewindow getwindowpid 2>/dev/null");
    if (!pid || pid->empty())
        return std::nullopt;
    return static_cast<pid_t>(std::stol(*pid));
}

TEST(TerminalActivatorTests, RaisesAMinimisedXtermByIdentifierAndByNameOverARealDesktop) {
    testing::XvfbDisplay desktop({.windowManager = true});
    const pid_t xterm = desktop.startClient({"xterm", "-geometry", "80x24+40+60"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const pid_t other = desktop.startClient({"xterm", "-class", "Other", "-geometry", "60x10+500+300"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    const auto workspace = X11Workspace::connect(desktop.name().c_str());
    ASSERT_TRUE(workspace);
    const auto minimise = [&] {
        ASSERT_TRUE(desktop.run("xdotool windowminimize --sync $(xdotool search --pid " +
                                std::to_string(xterm) + ")"));
        ASSERT_TRUE(desktop.run("xdotool windowactivate --sync $(xdotool search --pid " +
                                std::to_string(other) + ")"));
        ASSERT_TRUE(desktop.awaitDesktop([&] { return activePid(desktop) == other; }));
        const auto running = workspace->runningApplications();
        const auto found = std::ranges::find(running, xterm, &RunningApplication::pid);
        ASSERT_NE(found, running.end());
        EXPECT_TRUE(found->hidden);
        EXPECT_EQ(found->bundleIdentifier, "XTerm");
    };

    minimise();
    TerminalActivator::activateByBundleId(*workspace, "XTerm");
    EXPECT_TRUE(desktop.awaitDesktop([&] { return activePid(desktop) == xterm; }));

    minimise();
    TerminalActivator::bringToFront(*workspace, "xterm");
    EXPECT_TRUE(desktop.awaitDesktop([&] { return activePid(desktop) == xterm; }));
    const auto running = workspace->runningApplications();
    const auto found = std::ranges::find(running, xterm, &RunningApplication::pid);
    ASSERT_NE(found, running.end());
    EXPECT_FALSE(found->hidden);
}

} // namespace
} // namespace vidav
