// Every card's placement from a hidden set, a grouping and a herdr join given by hand, and the hidden reason
// of one card from the single hiding rules in their order.
#include "Vidav/Visibility/VisibilityPlacements.h"

#include "../Jump/BlankCard.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;
using Placement = VisibilityPlacement;
using Kind = Placement::Kind;
using GroupKind = Placement::GroupKind;
using Seat = Placement::Seat;

const TimePoint kNow = sys_days{year{2026} / 12 / 19};

struct Scenario {
    SessionMap sessions;
    std::set<std::string> hidden;
    PanelGroups grouping;
    std::map<std::string, HerdrWitnessAgent> rows;
    std::map<std::string, std::string> workspaceLabels;
    TestClock clock{kNow};
    HerdrWorkspaceRoster workspaces{seconds(60), clock.clock()};

    Scenario() {
        SessionSnapshot card = blankCard();
        card.cwd = "/work/api";
        sessions.emplace("k", card);
    }
    SessionSnapshot& card() { return sessions.at("k"); }
    void group(std::string header, std::vector<std::string> ids = {"k"}) {
        grouping.groups.push_back({std::move(header), std::move(ids)});
    }
    void row(std::optional<std::string> session, std::string workspace = "") {
        HerdrWitnessAgent joined;
        joined.paneID = "p1";
        joined.sessionID = std::move(session);
        joined.workspaceID = std::move(workspace);
        rows.insert_or_assign("k", joined);
    }
    std::map<std::string, Placement> derive() {
        return VisibilityPlacements::derive({sessions, hidden, grouping, rows, workspaceLabels, workspaces,
                                             [](const std::string&) { return std::string("pattern"); }});
    }
};

Placement placed(Kind kind, std::optional<GroupKind> groupKind = std::nullopt,
                 std::optional<std::string> groupId = std::nullopt) {
    Placement placement;
    placement.kind = kind;
    placement.groupKind = groupKind;
    placement.groupId = std::move(groupId);
    return placement;
}

Placement seated(Placement placement, Seat seat) {
    placement.pane = "p1";
    placement.seat = seat;
    return placement;
}

Placement hiddenFor(std::string reason) {
    Placement placement = placed(Kind::hidden);
    placement.hiddenReason = std::move(reason);
    return placement;
}

TEST(VisibilityPlacements, EachCardIsPlacedByTheFirstRuleThatHolds) {
    struct Case {
        const char* name;
        std::function<void(Scenario&)> setup;
        Placement expected;
    };
    const std::vector<Case> cases{
        {"an archived card, grouped or not",
         [](Scenario& s) {
             s.card().archived = true;
             s.card().status = AgentActivity::idle;
             s.group("api");
         },
         placed(Kind::archived)},
        {"an archived card that needs input is placed like any other",
         [](Scenario& s) {
             s.card().archived = true;
             s.card().status = AgentActivity::needsInput;
             s.group("api");
         },
         placed(Kind::group, GroupKind::folder, "api")},
        {"hidden: the reason, no group, but the pane",
         [](Scenario& s) {
             s.hidden = {"k"};
             s.group("api");
             s.row(std::nullopt);
         },
         seated(hiddenFor("pattern"), Seat::captured)},
        {"an archived card keeps its pane",
         [](Scenario& s) {
             s.card().archived = true;
             s.row("k");
         },
         seated(placed(Kind::archived), Seat::herdrRef)},
        {"on the needs-you plate",
         [](Scenario& s) {
             s.grouping.pinned = {"k"};
             s.group("api");
         },
         placed(Kind::plate)},
        {"in no group and not on the plate", [](Scenario& s) { s.group("api", {"other"}); },
         hiddenFor("undrawn")},
        {"the Codex app's section", [](Scenario& s) { s.group("No workspace \u00b7 Codex app"); },
         placed(Kind::group, GroupKind::bucket, "codex app")},
        {"the terminal bucket", [](Scenario& s) { s.group("No workspace \u00b7 Terminal"); },
         placed(Kind::group, GroupKind::bucket, "terminal")},
        {"the cwd's leaf, the path standardised",
         [](Scenario& s) {
             s.card().cwd = "/work//x/../api/.";
             s.group("api");
         },
         placed(Kind::group, GroupKind::folder, "api")},
        {"the cwd's last two components", [](Scenario& s) { s.group("work/api"); },
         placed(Kind::group, GroupKind::folder, "work/api")},
        {"a leaf that only ends alike is no folder",
         [](Scenario& s) {
             s.card().cwd = "/work/myapi";
             s.group("api");
         },
         placed(Kind::group, GroupKind::folder)},
        {"the card's own workspace label and its row",
         [](Scenario& s) {
             s.workspaceLabels = {{"k", "  ~api"}};
             s.row(std::nullopt, "w1");
             s.card().cwd = "/elsewhere";
             s.group("api");
         },
         seated(placed(Kind::group, GroupKind::workspace, "w1"), Seat::captured)},
        {"its own label without a row falls to the roster",
         [](Scenario& s) {
             s.workspaceLabels = {{"k", "api"}};
             s.workspaces.labelsByID = {{"w9", "~api"}, {"w8", "web"}, {"w7", ""}};
             s.card().cwd.reset();
             s.group("api");
         },
         placed(Kind::group, GroupKind::workspace, "w9")},
        {"two workspaces with one label name neither",
         [](Scenario& s) {
             s.workspaces.labelsByID = {{"w1", "api"}, {"w2", " ~api"}};
             s.card().cwd = "/elsewhere";
             s.group("api");
         },
         placed(Kind::group, GroupKind::folder)},
        {"a card in two groups takes the later",
         [](Scenario& s) {
             s.group("api");
             s.group("No workspace \u00b7 Terminal");
         },
         placed(Kind::group, GroupKind::bucket, "terminal")},
        {"a daemon-hosted Codex card is seated by title even when the row names it",
         [](Scenario& s) {
             s.card().source = "codex";
             s.card().codexDaemonHosted = true;
             s.group("api");
             s.row("k");
         },
         seated(placed(Kind::group, GroupKind::folder, "api"), Seat::codexTitle)},
        {"a Codex card its own process hosts",
         [](Scenario& s) {
             s.card().source = "codex";
             s.card().codexDaemonHosted = false;
             s.group("api");
             s.row("k");
         },
         seated(placed(Kind::group, GroupKind::folder, "api"), Seat::herdrRef)},
        {"the row names the card's census session",
         [](Scenario& s) {
             s.card().claudeAgentListIdentity =
                 ClaudeAgentList::Identity{.profile = "~/.claude", .sessionID = "s1"};
             s.group("api");
             s.row("s1");
         },
         seated(placed(Kind::group, GroupKind::folder, "api"), Seat::herdrRef)},
        {"the row names another session",
         [](Scenario& s) {
             s.card().claudeAgentListIdentity =
                 ClaudeAgentList::Identity{.profile = "~/.claude", .sessionID = "s1"};
             s.group("api");
             s.row("s2");
         },
         seated(placed(Kind::group, GroupKind::folder, "api"), Seat::captured)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Scenario scenario;
        test.setup(scenario);
        const auto placements = scenario.derive();
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placements.at("k"), test.expected);
    }
}

TEST(VisibilityPlacements, EveryCardHasOnePlacementAndOnlyHiddenCardsAreAskedForAReason) {
    Scenario scenario;
    EXPECT_TRUE(VisibilityPlacements::derive({SessionMap{}, scenario.hidden, scenario.grouping, scenario.rows,
                                              scenario.workspaceLabels, scenario.workspaces,
                                              [](const std::string&) { return std::string(); }})
                    .empty());
    for (const char* key : {"a", "b", "c"})
        scenario.sessions.emplace(key, blankCard());
    scenario.hidden = {"b"};
    scenario.group("api", {"a", "k"});
    std::vector<std::string> asked;
    const auto placements = VisibilityPlacements::derive(
        {scenario.sessions, scenario.hidden, scenario.grouping, scenario.rows, scenario.workspaceLabels,
         scenario.workspaces, [&](const std::string& key) {
             asked.push_back(key);
             return std::string("automated");
         }});
    std::vector<std::string> keys;
    for (const auto& entry : placements)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "k"}));
    EXPECT_EQ(asked, std::vector<std::string>{"b"});
    EXPECT_EQ(placements.at("b"), hiddenFor("automated"));
    EXPECT_EQ(placements.at("c"), hiddenFor("undrawn"));
}

TEST(VisibilityPlacements, AHiddenCardNamesTheFirstOfTheRulesThatHideItAlone) {
    SessionSnapshot card = blankCard();
    card.status = AgentActivity::idle;
    card.cwd = "/work/secret/api";
    card.entrypoint = "sdk-cli";
    card.reappearedAt = kNow;
    card.lastRealInteractionAt = kNow - hours(200);
    const SessionMap sessions{{"k", card}};
    HiddenSessionInputs inputs;
    inputs.orphanChildIds = {"k"};
    inputs.hideHeadless = true;
    inputs.returnWindowHours = 168;
    inputs.patternsCSV = "secret";

    std::vector<std::string> reasons;
    const auto reason = [&] { reasons.push_back(VisibilityPlacements::hiddenReason("k", sessions, inputs)); };
    reason();
    inputs.orphanChildIds.clear();
    reason();
    inputs.hideHeadless = false;
    reason();
    inputs.returnWindowHours = 0;
    reason();
    inputs.patternsCSV = " , ";
    reason();
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"orphanChild", "automated", "returning", "pattern", "unknown"}));

    inputs.patternsCSV = "secret";
    inputs.pinnedIds = {"k"};
    EXPECT_EQ(VisibilityPlacements::hiddenReason("k", sessions, inputs), "unknown") << "a pinned card";
    inputs.pinnedIds.clear();
    SessionMap waiting = sessions;
    waiting.at("k").status = AgentActivity::needsInput;
    EXPECT_EQ(VisibilityPlacements::hiddenReason("k", waiting, inputs), "unknown")
        << "a card that needs input";
    EXPECT_EQ(VisibilityPlacements::hiddenReason("gone", sessions, inputs), "unknown");
}

} // namespace
} // namespace vidav::testing
