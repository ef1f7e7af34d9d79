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

const TimePoint kPlacementsNow = sys_days{year{2026} / 12 / 19};

struct PlacementScenario {
    SessionMap sessions;
    std::set<std::string> hidden;
    PanelGroups grouping;
    std::map<std::string, HerdrWitnessAgent> rows;
    std::map<std::string, std::string> workspaceLabels;
    TestClock clock{kPlacementsNow};
    HerdrWorkspaceRoster workspaces{seconds(60), clock.clock()};

    PlacementScenario() {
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
    std::map<std::string, VisibilityPlacement> derive() {
        return VisibilityPlacements::derive({sessions, hidden, grouping, rows, workspaceLabels, workspaces,
                                             [](const std::string&) { return std::string("pattern"); }});
    }
};

VisibilityPlacement placedAs(VisibilityPlacement::Kind kind,
                             std::optional<VisibilityPlacement::GroupKind> groupKind = std::nullopt,
                             std::optional<std::string> groupId = std::nullopt) {
    VisibilityPlacement placement;
    placement.kind = kind;
    placement.groupKind = groupKind;
    placement.groupId = std::move(groupId);
    return placement;
}

VisibilityPlacement seatedAs(VisibilityPlacement placement, VisibilityPlacement::Seat seat) {
    placement.pane = "p1";
    placement.seat = seat;
    return placement;
}

VisibilityPlacement hiddenAs(std::string reason) {
    VisibilityPlacement placement = placedAs(VisibilityPlacement::Kind::hidden);
    placement.hiddenReason = std::move(reason);
    return placement;
}

TEST(VisibilityPlacements, EachCardIsPlacedByTheFirstRuleThatHolds) {
    struct Case {
        const char* name;
        std::function<void(PlacementScenario&)> setup;
        VisibilityPlacement expected;
    };
    const std::vector<Case> cases{
        {"an archived card, grouped or not",
         [](PlacementScenario& s) {
             s.card().archived = true;
             s.card().status = AgentActivity::idle;
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::archived)},
        {"an archived card that needs input is placed like any other",
         [](PlacementScenario& s) {
             s.card().archived = true;
             s.card().status = AgentActivity::needsInput;
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "api")},
        {"hidden: the reason, no group, but the pane",
         [](PlacementScenario& s) {
             s.hidden = {"k"};
             s.group("api");
             s.row(std::nullopt);
         },
         seatedAs(hiddenAs("pattern"), VisibilityPlacement::Seat::captured)},
        {"an archived card keeps its pane",
         [](PlacementScenario& s) {
             s.card().archived = true;
             s.row("k");
         },
         seatedAs(placedAs(VisibilityPlacement::Kind::archived), VisibilityPlacement::Seat::herdrRef)},
        {"on the needs-you plate",
         [](PlacementScenario& s) {
             s.grouping.pinned = {"k"};
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::plate)},
        {"in no group and not on the plate", [](PlacementScenario& s) { s.group("api", {"other"}); },
         hiddenAs("undrawn")},
        {"the Codex app's section", [](PlacementScenario& s) { s.group("No workspace \u00b7 Codex app"); },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::bucket, "codex app")},
        {"the terminal bucket", [](PlacementScenario& s) { s.group("No workspace \u00b7 Terminal"); },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::bucket, "terminal")},
        {"the cwd's leaf, the path standardised",
         [](PlacementScenario& s) {
             s.card().cwd = "/work//x/../api/.";
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "api")},
        {"the cwd's last two components", [](PlacementScenario& s) { s.group("work/api"); },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "work/api")},
        {"a leaf that only ends alike is no folder",
         [](PlacementScenario& s) {
             s.card().cwd = "/work/myapi";
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder)},
        {"the card's own workspace label and its row",
         [](PlacementScenario& s) {
             s.workspaceLabels = {{"k", "  ~api"}};
             s.row(std::nullopt, "w1");
             s.card().cwd = "/elsewhere";
             s.group("api");
         },
         seatedAs(placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::workspace, "w1"),
                  VisibilityPlacement::Seat::captured)},
        {"its own label without a row falls to the roster",
         [](PlacementScenario& s) {
             s.workspaceLabels = {{"k", "api"}};
             s.workspaces.labelsByID = {{"w9", "~api"}, {"w8", "web"}, {"w7", ""}};
             s.card().cwd.reset();
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::workspace, "w9")},
        {"two workspaces with one label name neither",
         [](PlacementScenario& s) {
             s.workspaces.labelsByID = {{"w1", "api"}, {"w2", " ~api"}};
             s.card().cwd = "/elsewhere";
             s.group("api");
         },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder)},
        {"a card in two groups takes the later",
         [](PlacementScenario& s) {
             s.group("api");
             s.group("No workspace \u00b7 Terminal");
         },
         placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::bucket, "terminal")},
        {"a daemon-hosted Codex card is seated by title even when the row names it",
         [](PlacementScenario& s) {
             s.card().source = "codex";
             s.card().codexDaemonHosted = true;
             s.group("api");
             s.row("k");
         },
         seatedAs(placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "api"),
                  VisibilityPlacement::Seat::codexTitle)},
        {"a Codex card its own process hosts",
         [](PlacementScenario& s) {
             s.card().source = "codex";
             s.card().codexDaemonHosted = false;
             s.group("api");
             s.row("k");
         },
         seatedAs(placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "api"),
                  VisibilityPlacement::Seat::herdrRef)},
        {"the row names the card's census session",
         [](PlacementScenario& s) {
             s.card().claudeAgentListIdentity =
                 ClaudeAgentList::Identity{.profile = "~/.claude", .sessionID = "s1"};
             s.group("api");
             s.row("s1");
         },
         seatedAs(placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "api"),
                  VisibilityPlacement::Seat::herdrRef)},
        {"the row names another session",
         [](PlacementScenario& s) {
             s.card().claudeAgentListIdentity =
                 ClaudeAgentList::Identity{.profile = "~/.claude", .sessionID = "s1"};
             s.group("api");
             s.row("s2");
         },
         seatedAs(placedAs(VisibilityPlacement::Kind::group, VisibilityPlacement::GroupKind::folder, "api"),
                  VisibilityPlacement::Seat::captured)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PlacementScenario scenario;
        test.setup(scenario);
        const auto placements = scenario.derive();
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placements.at("k"), test.expected);
    }
}

TEST(VisibilityPlacements, EveryCardHasOnePlacementAndOnlyHiddenCardsAreAskedForAReason) {
    PlacementScenario scenario;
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
    EXPECT_EQ(placements.at("b"), hiddenAs("automated"));
    EXPECT_EQ(placements.at("c"), hiddenAs("undrawn"));
}

TEST(VisibilityPlacements, AHiddenCardNamesTheFirstOfTheRulesThatHideItAlone) {
    SessionSnapshot card = blankCard();
    card.status = AgentActivity::idle;
    card.cwd = "/work/secret/api";
    card.entrypoint = "sdk-cli";
    card.reappearedAt = kPlacementsNow;
    card.lastRealInteractionAt = kPlacementsNow - hours(200);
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
