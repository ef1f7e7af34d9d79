// Which terminal is in front and which tmux pane shows there, asked of a fake window list and a real tmux
// server of the test's own.
#include "Vidav/Jump/DesktopTerminalVisibility.h"

#include "BlankCard.h"
#include "FakeWorkspace.h"
#include "PrivateTmux.h"
#include "TerminalTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vidav {
namespace {

using testing::blankCard;
using testing::FakeWorkspace;
using testing::KittyDesktop;
using testing::LoggingTool;
using testing::PrivateTmux;

TEST(DesktopTerminalVisibility, TheNameRulesOfTheFrontmostTest) {
    struct Case {
        const char* name;
        std::optional<std::string> termBundleId;
        std::optional<std::string> termApp;
        std::optional<std::string> frontBundleId;
        std::optional<std::string> frontName;
        bool frontmost;
    };
    const std::vector<Case> cases{
        {"the identifier decides, letter case aside", "Org.WezFurlong.WezTerm", "kitty",
         "org.wezfurlong.wezterm", "kitty", true},
        {"an identifier that differs loses whatever the name", "com.mitchellh.ghostty", "kitty", "kitty",
         "kitty", false},
        {"no terminal name", std::nullopt, std::nullopt, "XTerm", "XTerm", false},
        {"the name without .app", std::nullopt, "WezTerm.app", "x", "WezTerm", true},
        {"apple_ dropped from the card's name", std::nullopt, "Apple_Terminal", "x", "Terminal.app", true},
        {"the front name inside the card's", std::nullopt, "xterm-256color", "x", "XTerm", true},
        {"the card's name inside the identifier", std::nullopt, "kitty", "net.kovidgoyal.kitty", "other",
         true},
        {"an empty front name matches nothing", std::nullopt, "kitty", std::nullopt, std::nullopt, false},
        {"another terminal", std::nullopt, "kitty", "XTerm", "XTerm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSnapshot card = blankCard();
        card.termBundleId = c.termBundleId;
        card.termApp = c.termApp;
        EXPECT_EQ(DesktopTerminalVisibility::isTerminalFrontmost(card, c.frontBundleId, c.frontName),
                  c.frontmost);
    }
}

TEST(DesktopTerminalVisibility, TheWindowOwnerAboveTheAgentIsTheCardsTerminal) {
    FakeWorkspace workspace;
    // This test's own process stands for the terminal window's owner above the agent.
    workspace.applications = {{.pid = ::getpid(), .bundleIdentifier = "XTerm", .localizedName = "XTerm"}};
    DesktopTerminalVisibility visibility(workspace, ToolSearch{});
    SessionSnapshot card = blankCard();
    card.cliPid = ::getpid();
    card.termApp = "kitty"; // what the name rules alone would refuse
    workspace.front = std::nullopt;
    EXPECT_FALSE(visibility.isTerminalFrontmostForSession(card));
    workspace.front = ::getpid();
    EXPECT_TRUE(visibility.isTerminalFrontmostForSession(card));
    EXPECT_EQ(visibility.frontmostApplicationId(), "XTerm");
    workspace.front = ::getppid();
    EXPECT_FALSE(visibility.isTerminalFrontmostForSession(card));
}

TEST(DesktopTerminalVisibility, TheTmuxPaneIsAskedOfTheCardsOwnServer) {
    PrivateTmux tmux;
    FakeWorkspace workspace;
    DesktopTerminalVisibility visibility(workspace, ToolSearch{});
    const std::string shownPane = tmux.shown("#{pane_id}", {"-t", "work:0.0"});
    const std::string otherPane = tmux.shown("#{pane_id}", {"-t", "work:1.1"});
    const std::string server = tmux.tmuxValue();
    EXPECT_TRUE(visibility.isTmuxPaneActive(shownPane, server));
    EXPECT_FALSE(visibility.isTmuxPaneActive(otherPane, server));
    // A target no pane id stands for is compared as it is.
    EXPECT_TRUE(visibility.isTmuxPaneActive("work:0.0", server));
    EXPECT_FALSE(visibility.isTmuxPaneActive("work:1.1", server));
    // Without the card's TMUX the default server is asked, and this one is not it.
    EXPECT_FALSE(visibility.isTmuxPaneActive(shownPane, std::nullopt));

    // The tab counts only while its terminal is in front.
    SessionSnapshot card = blankCard();
    card.tmuxPane = shownPane;
    card.tmuxEnv = server;
    card.termApp = "XTerm";
    workspace.applications = {{.pid = 4242, .bundleIdentifier = "XTerm", .localizedName = "XTerm"}};
    workspace.front = 4242;
    EXPECT_TRUE(visibility.isSessionTabVisible(card));
    workspace.front = std::nullopt;
    EXPECT_FALSE(visibility.isSessionTabVisible(card));
}

TEST(DesktopTerminalVisibility, AZellijPaneIsFocusedOrElseActiveInTheListZellijPrints) {
    // One list per tab, as zellij prints them; a plugin pane and an id given as text stand among them.
    LoggingTool zellij("zellij", R"({"tab-a":[{"id":3,"is_focused":false,"is_active":true},)"
                                 R"({"id":4,"is_plugin":true,"is_focused":true}],)"
                                 R"("tab-b":[{"id":7,"is_active":true},{"id":"8","is_focused":false},)"
                                 R"({"id":8,"is_focused":true},{"id":9,"is_active":"yes"},{"id":10}]})");
    FakeWorkspace workspace;
    DesktopTerminalVisibility visibility(workspace, zellij.search());
    const std::vector<std::pair<std::string, bool>> cases{
        {"3", false},         // "is_focused" decides, whatever "is_active" says
        {"terminal_7", true}, // no "is_focused": "is_active"
        {"8", true},          // the pane whose id is a number
        {"9", false},         // an "is_active" that is not true or false
        {"10", false},        // neither
        {"11", false},        // not listed
        {"plugin_4", false}}; // no pane number
    for (const auto& [pane, active] : cases)
        EXPECT_EQ(visibility.isZellijPaneActive(pane, std::nullopt), active) << pane;
    EXPECT_TRUE(visibility.isZellijPaneActive("7", "work"));
    EXPECT_EQ(zellij.calls().back(), "--session work action list-panes --json --tab");
    EXPECT_EQ(zellij.calls().front(), "action list-panes --json --tab");
    // Nothing to read: not visible.
    LoggingTool silent("zellij", "");
    EXPECT_FALSE(DesktopTerminalVisibility(workspace, silent.search()).isZellijPaneActive("7", std::nullopt));
}

TEST(DesktopTerminalVisibility, TheActiveWeztermPaneIsTheCardsByPaneIdTerminalDeviceOrFolder) {
    // WezTerm's own list: the active pane is the second one, the first active entry.
    const std::string listing = R"([
        {"pane_id":1,"tab_id":10,"is_active":false,"tty_name":"/dev/pts/4","cwd":"file://box/p/app"},
        {"pane_id":2,"tab_id":20,"is_active":true,"tty_name":"/dev/pts/9","cwd":"file://box/p/app"},
        {"pane_id":3,"tab_id":30,"is_active":true,"tty_name":"/dev/pts/5","cwd":"file:///p/other"}])";
    LoggingTool wezterm("wezterm", listing);
    FakeWorkspace workspace;
    DesktopTerminalVisibility visibility(workspace, wezterm.search());
    struct Case {
        const char* name;
        std::optional<std::string> paneId;
        std::optional<std::string> tty;
        std::optional<std::string> cwd;
        bool active;
    };
    const std::vector<Case> cases{
        {"its pane id", "2", std::nullopt, std::nullopt, true},
        {"another pane id, whatever the device and folder", "1", "/dev/pts/9", "/p/app", false},
        {"no pane number: the device", "pane-2", "/dev/pts/9", std::nullopt, true},
        {"\"/dev/tty\" names no pane", std::nullopt, "/dev/tty", std::nullopt, false},
        {"the folder after WezTerm's host part", std::nullopt, "/dev/pts/4", "/p/app", true},
        {"another folder", std::nullopt, std::nullopt, "/p/other", false},
        {"nothing to compare", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSnapshot card = blankCard();
        card.weztermPaneId = c.paneId;
        card.ttyPath = c.tty;
        card.cwd = c.cwd;
        EXPECT_EQ(visibility.isWeztermFamilyTabActive(card, "wezterm"), c.active);
    }
    EXPECT_EQ(wezterm.calls().back(), "cli list --format json");
    SessionSnapshot card = blankCard();
    card.cwd = "/p/app";
    // The folder as "file://" and the path, and as the path alone.
    for (const char* folder : {"file:///p/app", "/p/app"}) {
        LoggingTool plain("kaku", std::string(R"([{"pane_id":5,"is_active":true,"cwd":")") + folder + "\"}]");
        EXPECT_TRUE(
            DesktopTerminalVisibility(workspace, plain.search()).isWeztermFamilyTabActive(card, "kaku"))
            << folder;
    }
    // No active pane, or no list.
    for (const char* printed : {R"([{"pane_id":5,"cwd":"/p/app"}])", "[]", "{}", "not json"}) {
        LoggingTool other("wezterm", printed);
        EXPECT_FALSE(
            DesktopTerminalVisibility(workspace, other.search()).isWeztermFamilyTabActive(card, "wezterm"))
            << printed;
    }
}

/// kitty's "@ ls": OS windows, their tabs and the tabs' windows, each with "is_focused".
std::string kittyListing(bool firstFocused, bool secondFocused) {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    return std::string(R"([{"id":1,"is_focused":)") + flag(firstFocused) +
           R"(,"tabs":[{"id":1,"is_focused":true,"windows":[{"id":12,"is_focused":true}]}]},)"
           R"({"id":2,"is_focused":)" +
           flag(secondFocused) +
           R"(,"tabs":[{"id":2,"is_focused":false,"windows":[{"id":13,"is_focused":true}]},)"
           R"({"id":3,"is_focused":true,"windows":[{"id":14,"is_focused":false},{"id":15,"is_focused":true}]}]}])";
}

TEST(DesktopTerminalVisibility, AKittyWindowCountsOnlyFocusedInAFocusedTabOfAFocusedOSWindow) {
    FakeWorkspace workspace;
    struct Case {
        bool firstFocused;
        bool secondFocused;
        const char* window;
        bool active;
    };
    const std::vector<Case> cases{
        {true, false, "12", true},  {false, false, "12", false}, // its OS window is not focused
        {false, true, "15", true},  {false, true, "13", false},  // in a tab that is not focused
        {false, true, "14", false},                              // not the tab's focused window
        {true, true, "15", false},                               // the first focused one answers
    };
    for (const auto& c : cases) {
        LoggingTool kitten("kitten", kittyListing(c.firstFocused, c.secondFocused));
        SessionSnapshot card = blankCard();
        card.kittyWindowId = c.window;
        EXPECT_EQ(DesktopTerminalVisibility(workspace, kitten.search()).isKittyWindowActive(card), c.active)
            << c.window << " " << c.firstFocused << c.secondFocused;
    }
    // Asked from outside kitty, through the address the card's kitty listens on.
    LoggingTool kitten("kitten", kittyListing(true, false));
    DesktopTerminalVisibility visibility(workspace, kitten.search());
    SessionSnapshot card = blankCard();
    card.kittyWindowId = "12";
    card.capturedEnvironment = {{"KITTY_LISTEN_ON", "unix:/tmp/kitty-card"}};
    EXPECT_TRUE(visibility.isKittyWindowActive(card));
    EXPECT_EQ(kitten.calls().back(), "@ --to unix:/tmp/kitty-card ls");
    card.kittyWindowId.reset();
    EXPECT_FALSE(visibility.isKittyWindowActive(card));
}

TEST(DesktopTerminalVisibility, TheTabProbeFollowsTheCardsMultiplexerThenItsTerminal) {
    LoggingTool zellij("zellij", R"([{"id":1,"is_focused":true}])");
    LoggingTool wezterm("wezterm", R"([{"pane_id":2,"is_active":true}])");
    LoggingTool kitten("kitten", kittyListing(true, false));
    FakeWorkspace workspace;
    workspace.applications = {{.pid = 4242, .bundleIdentifier = "other", .localizedName = "other"}};
    workspace.front = 4242;
    DesktopTerminalVisibility visibility(
        workspace,
        ToolSearch{.standardFolders = {zellij.folder.path().string(), wezterm.folder.path().string(),
                                       kitten.folder.path().string()}});
    struct Case {
        const char* name;
        std::optional<std::string> bundle;
        std::optional<std::string> app;
        std::optional<std::string> zellijPane;
        bool visible;
    };
    const std::vector<Case> cases{
        {"zellij before the terminal", "org.wezfurlong.wezterm", std::nullopt, "1", true},
        {"WezTerm by identifier", "org.wezfurlong.wezterm", std::nullopt, std::nullopt, true},
        {"WezTerm by name", std::nullopt, "WezTerm.app", std::nullopt, true},
        {"kitty by identifier", "kitty", std::nullopt, std::nullopt, true},
        {"kitty by name", std::nullopt, "kitty", std::nullopt, true},
        {"iTerm2 has no probe here", "com.googlecode.iterm2", std::nullopt, std::nullopt, false},
        {"Terminal.app is known only by identifier", std::nullopt, "Apple_Terminal", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSnapshot card = blankCard();
        card.termBundleId = c.bundle;
        card.termApp = c.app;
        card.zellijPaneId = c.zellijPane;
        card.weztermPaneId = "2";
        card.kittyWindowId = "12";
        // The card's terminal is in front.
        workspace.applications.front().bundleIdentifier = c.bundle.value_or("x");
        workspace.applications.front().localizedName = c.app.value_or("x");
        EXPECT_EQ(visibility.isSessionTabVisible(card), c.visible);
    }
}

TEST(DesktopTerminalVisibility, ARealKittysFocusedWindowIsTheVisibleOne) {
    KittyDesktop kitty;
    const std::string first = kitty.activeWindow();
    ASSERT_FALSE(first.empty());
    const std::string second = kitty.launchTab((kitty.folder.path() / "p/app").string(), "other");
    ASSERT_TRUE(kitty.desktop.awaitDesktop([&] { return kitty.activeWindow() == second; }));
    FakeWorkspace workspace;
    DesktopTerminalVisibility visibility(workspace, ToolSearch{});
    SessionSnapshot card = blankCard();
    card.capturedEnvironment = {{"KITTY_LISTEN_ON", kitty.address()}};
    card.kittyWindowId = second;
    // kitty tells its OS window focused once the window manager has given it the keyboard.
    EXPECT_TRUE(kitty.desktop.awaitDesktop([&] { return visibility.isKittyWindowActive(card); }));
    card.kittyWindowId = first;
    EXPECT_FALSE(visibility.isKittyWindowActive(card));
    // Without the address kitty cannot be asked from outside it.
    card.kittyWindowId = second;
    card.capturedEnvironment.clear();
    EXPECT_FALSE(visibility.isKittyWindowActive(card));
}

} // namespace
} // namespace vidav
