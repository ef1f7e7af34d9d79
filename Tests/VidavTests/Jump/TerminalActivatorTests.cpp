// The raisers over a fake workspace and over real xterms under openbox, and the AppleScript runners as they
// answer on a desktop without AppleScript.
#include "Vidav/Jump/TerminalActivator.h"

#include "FakeWorkspace.h"
#include "TestSupport.h"
#include "Vidav/Platform/X11Workspace.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace vidav {
namespace {

using TerminalAutomation::Target;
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

TEST(TerminalActivatorTests, RunnersAnswerAsADesktopWithoutAppleScript) {
    EXPECT_EQ(TerminalActivator::runAppleScriptCapturingFailure("tell application \"Terminal\" to activate",
                                                                Target::terminal),
              JumpFailure::terminalScriptingError(0));
    EXPECT_EQ(TerminalActivator::runOsaScriptSync("return 1", Target::ghostty),
              JumpFailure::helperNotFound("osascript"));

    std::atomic<int> calls = 0;
    std::optional<JumpFailure> delivered;
    std::mutex lock;
    TerminalActivator::runAppleScript("try\nend try", Target::iterm2, [&](JumpFailure failure) {
        std::lock_guard guard(lock);
        delivered = failure;
        ++calls;
    });
    for (int attempt = 0; attempt < 500 && calls == 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard guard(lock);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(delivered, JumpFailure::terminalScriptingError(0));
}

TEST(TerminalActivatorTests, ClassifiesWhatAnOsascriptReports) {
    testing::TemporaryDirectory folder;
    const struct {
        std::string_view name;
        std::string body; ///< the stand-in osascript's shell script
        Target target;
        std::optional<JumpFailure> failure;
    } cases[] = {
        {"success", "exit 0", Target::ghostty, std::nullopt},
        {"no number", "echo broken >&2; exit 1", Target::ghostty, JumpFailure::terminalScriptingError(0)},
        {"System Events refused", "echo 'CI_SYSTEM_EVENTS: not allowed (-1743)' >&2; exit 1", Target::ghostty,
         JumpFailure::automationDenied("System Events")},
        {"the terminal refused", "echo 'not allowed (-1743)' >&2; exit 1", Target::ghostty,
         JumpFailure::automationDenied("Ghostty")},
        // Trusted here, so System Events' -1719 is an ordinary scripting error.
        {"System Events could not", "echo 'CI_SYSTEM_EVENTS: (-1719)' >&2; exit 1", Target::ghostty,
         JumpFailure::terminalScriptingError(-1719)},
        {"a number despite status 0", "echo '(-1728)' >&2; exit 0", Target::terminal,
         JumpFailure::terminalScriptingError(-1728)},
        {"the script reaches it", "case \"$2\" in *marker*) echo '(-25211)' >&2; exit 1;; esac",
         Target::iterm2, JumpFailure::accessibilityDenied("iTerm2")},
    };
    for (const auto& example : cases) {
        const auto path = folder.path() / "osascript";
        testing::writeFile(path, "#!/bin/sh\n" + example.body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        EXPECT_EQ(TerminalActivator::runOsaScriptSync("marker", example.target, path.string()),
                  example.failure)
            << example.name;
        std::filesystem::remove(path);
    }
}

} // namespace
} // namespace vidav
