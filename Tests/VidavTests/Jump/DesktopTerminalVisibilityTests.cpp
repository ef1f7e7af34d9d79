// Which terminal is in front and which tmux pane shows there, asked of a fake window list and a real tmux
// server of the test's own.
#include "Vidav/Jump/DesktopTerminalVisibility.h"

#include "BlankCard.h"
#include "FakeWorkspace.h"
#include "PrivateTmux.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vidav {
namespace {

using testing::blankCard;
using testing::FakeWorkspace;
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

} // namespace
} // namespace vidav
