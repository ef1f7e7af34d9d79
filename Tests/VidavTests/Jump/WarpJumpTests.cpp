// The jump to a session in Warp, through the route choice and the real routes: Warp's layout database where
// Warp for Linux keeps it (a small one of Warp's own tables, built by the test), Warp's window raised, and
// its go-to-tab key typed through a logging stand-in of xdotool. The tab probe reads the same database.
#include "Vidav/Jump/DesktopTerminalRoutes.h"

#include "BlankCard.h"
#include "FakeWorkspace.h"
#include "SQLiteTestWriter.h"
#include "TerminalTools.h"
#include "Vidav/Jump/DesktopTerminalVisibility.h"
#include "Vidav/Jump/TerminalActivator.h"
#include "ZovirOrez/Warp/WarpPaneResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::blankCard;
using testing::FakeWorkspace;
using testing::LoggingTool;

const DesktopTerminalRoutes::Worker runsInline = [](std::function<void()> block) { block(); };

class NoHerdr final : public HerdrJumpStrategy {
public:
    HerdrJumpResult resolve(const HerdrLookup&) override { return {}; }
};

// Warp's tables as Warp's schema declares them, with the columns the resolver reads among others. Window 1
// (active tab index 0) holds tabs 10, 11 and 12; window 2 holds tab 20 alone. /p/front is open in tab 10,
// /p/app in tab 12 (and an older pane of it in tab 11), /p/alone in window 2's only tab.
constexpr const char* linuxWarpTables = R"sql(
CREATE TABLE windows (id INTEGER PRIMARY KEY NOT NULL, active_tab_index INTEGER NOT NULL,
                      window_width FLOAT, window_height FLOAT, quake_mode BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE tabs (id INTEGER PRIMARY KEY NOT NULL, window_id INTEGER NOT NULL, custom_title TEXT);
CREATE TABLE pane_nodes (id INTEGER PRIMARY KEY NOT NULL, tab_id INTEGER NOT NULL,
                         parent_pane_node_id INTEGER, flex FLOAT, is_leaf BOOLEAN NOT NULL);
CREATE TABLE pane_leaves (pane_node_id INTEGER NOT NULL, kind TEXT NOT NULL, is_focused BOOLEAN NOT NULL,
                          PRIMARY KEY (pane_node_id, kind));
CREATE TABLE terminal_panes (id INTEGER PRIMARY KEY NOT NULL, kind TEXT NOT NULL, uuid BLOB NOT NULL,
                             cwd TEXT, is_active BOOLEAN NOT NULL, shell_launch_data TEXT);
INSERT INTO windows VALUES (1, 0, 800, 600, 0), (2, 0, 800, 600, 0);
INSERT INTO tabs VALUES (10, 1, NULL), (11, 1, 'build'), (12, 1, NULL), (20, 2, NULL);
INSERT INTO pane_nodes VALUES (1, 10, NULL, 1, 1), (2, 11, NULL, 1, 1), (3, 12, NULL, 1, 1), (4, 20, NULL, 1, 1);
INSERT INTO pane_leaves VALUES (1, 'terminal', 1), (2, 'terminal', 0), (3, 'terminal', 1), (4, 'terminal', 1);
INSERT INTO terminal_panes VALUES
  (1, 'terminal', x'01', '/p/front', 1, NULL),
  (2, 'terminal', x'02', '/p/app', 0, NULL),
  (3, 'terminal', x'03', '/p/app/', 1, NULL),
  (4, 'terminal', x'04', '/p/alone', 1, NULL);
)sql";

class WarpJumpTests : public ::testing::Test {
protected:
    fs::path database = WarpPaneResolver::linuxSQLitePath();
    LoggingTool xdotool{"xdotool", ""};
    FakeWorkspace workspace;
    NoHerdr herdr;

    void SetUp() override {
        fs::create_directories(database.parent_path());
        testing::SQLiteTestWriter(database).run(linuxWarpTables);
        workspace.applications = {
            {.pid = 40, .bundleIdentifier = "XTerm", .localizedName = "XTerm", .regular = true},
            {.pid = 77, .bundleIdentifier = "dev.warp.Warp", .localizedName = "Warp", .regular = true}};
    }
    void TearDown() override { fs::remove(database); }

    JumpOutcome jump(const std::string& cwd) {
        SessionSnapshot session = blankCard();
        session.termApp = "Warp";
        session.cwd = cwd;
        DesktopTerminalRoutes routes(workspace, xdotool.search(), runsInline, "/nonexistent");
        std::vector<JumpFailure> failures;
        const JumpOutcome outcome = TerminalActivator::activate(
            session, "card", {}, std::nullopt, [&](JumpFailure failure) { failures.push_back(failure); },
            routes, herdr, RouteChoiceDesktop::system(workspace));
        EXPECT_TRUE(failures.empty());
        return outcome;
    }
    static std::string keyFor(int digit) {
        return "search --onlyvisible --limit 1 --pid 77 windowactivate --sync key --clearmodifiers ctrl+" +
               std::to_string(digit);
    }
};

TEST_F(WarpJumpTests, TheJumpRaisesWarpAndTypesTheKeyOfTheTabHoldingTheSessionsPane) {
    EXPECT_EQ(database, fs::path(std::getenv("XDG_STATE_HOME")) / "warp-terminal" / "warp.sqlite");
    EXPECT_EQ(jump("/p/app"), JumpOutcome::succeeded("warp"));
    EXPECT_EQ(workspace.activated, std::vector<std::int32_t>{77});
    EXPECT_EQ(xdotool.calls(), std::vector<std::string>{keyFor(3)}) << "the active pane's tab, the third";

    // Already in the window's active tab, in no pane at all, or with no database: Warp is only raised.
    for (const char* cwd : {"/p/front", "/p/elsewhere"})
        EXPECT_EQ(jump(cwd), JumpOutcome::succeeded("warp")) << cwd;
    fs::remove(database);
    EXPECT_EQ(jump("/p/app"), JumpOutcome::succeeded("warp"));
    EXPECT_EQ(workspace.activated, std::vector<std::int32_t>(4, 77));
    EXPECT_EQ(xdotool.calls().size(), 1u);

    // A Warp that does not run is not started.
    workspace.applications.pop_back();
    (void)jump("/p/app");
    EXPECT_EQ(workspace.activated.size(), 4u);
    EXPECT_EQ(xdotool.calls().size(), 1u);
}

TEST_F(WarpJumpTests, TheTabProbeCountsOnlyASessionInItsWindowsActiveTab) {
    const auto visible = [](const std::string& cwd) {
        SessionSnapshot card = blankCard();
        card.termApp = "Warp";
        card.cwd = cwd;
        return DesktopTerminalVisibility::isWarpTabActive(card);
    };
    EXPECT_TRUE(visible("/p/front"));
    EXPECT_TRUE(visible("/p/alone/")) << "the only tab of the other window";
    EXPECT_FALSE(visible("/p/app"));
    EXPECT_FALSE(visible(""));
    fs::remove(database);
    EXPECT_FALSE(visible("/p/front"));
}

TEST(WarpGoToTab, TheKeyIsTheTabsDigitAndNineForTheLastTab) {
    const struct {
        int index;
        int count;
        std::optional<int> digit;
    } cases[] = {{0, 3, 1},
                 {7, 8, 8},
                 {7, 12, 8},
                 {8, 9, 9},
                 {11, 12, 9},
                 {8, 12, std::nullopt},
                 {-1, 3, std::nullopt},
                 {0, 0, std::nullopt}};
    for (const auto& [index, count, digit] : cases) {
        WarpPaneMatch pane;
        pane.tabIndexInWindow = index;
        pane.tabCountInWindow = count;
        EXPECT_EQ(warpGoToTabPosition(pane), digit) << index << " of " << count;
    }
}

} // namespace
} // namespace vidav
