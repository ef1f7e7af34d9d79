// The panel's layout: group labels, where each card goes, the needs-you list and every order.
#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelGroups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;

const TimePoint kGroupingNow = TimePoint{} + 1000h;

/// One card as the tables describe it.
struct GroupingCard {
    std::string id;
    std::string source = "claude";
    std::optional<std::string> cwd;
    AgentActivity status = AgentActivity::idle;
    /// How long before kGroupingNow the card entered its bucket.
    Duration ago = 1min;
    bool unseenFailure = false;
    bool flareSuppressed = false;
    std::optional<std::string> termBundleId;
};

SessionSnapshot groupingSnapshot(const GroupingCard& card) {
    SessionSnapshot session(std::nullopt, VidavClock{[] { return kGroupingNow; }});
    session.source = card.source;
    session.cwd = card.cwd;
    session.status = card.status;
    session.enteredBucketAt = kGroupingNow - card.ago;
    session.flareSuppressed = card.flareSuppressed;
    session.termBundleId = card.termBundleId;
    if (card.unseenFailure)
        session.failure = FailureInfo{"crashed", std::nullopt, kGroupingNow - card.ago};
    return session;
}

SessionMap groupingSessions(const std::vector<GroupingCard>& cards) {
    SessionMap sessions;
    for (const auto& card : cards)
        sessions.emplace(card.id, groupingSnapshot(card));
    return sessions;
}

Strings groupHeaders(const PanelGroups& groups) {
    Strings headers;
    for (const auto& group : groups.groups)
        headers.push_back(group.header);
    return headers;
}

/// Every card's group header, by id.
StringMap headerById(const PanelGroups& groups) {
    StringMap headers;
    for (const auto& group : groups.groups)
        for (const auto& id : group.ids)
            headers.emplace(id, group.header);
    return headers;
}

/// A temporary home installed as the current one, so the Codex folder and "~" are known.
class PanelGroupingTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home)); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    testing::TemporaryDirectory root;
    std::string home = (root.path() / "me").string();
};

TEST_F(PanelGroupingTests, WorkspaceLabelsAndPinKeysTrimOnlySpacesAndTabs) {
    const std::vector<std::pair<std::string, std::string>> labels{
        {"  ~proj ", "proj"},  {"\tname\t", "name"},    {"   ", ""},           {"~", ""},
        {"~~twice", "~twice"}, {"~ spaced", " spaced"}, {" \nline", "\nline"},
    };
    for (const auto& [label, stripped] : labels)
        EXPECT_EQ(strippedWorkspaceLabel(label), stripped) << '"' << label << '"';

    struct PinCase {
        std::optional<std::string> pane;
        std::optional<std::string> cwd;
        std::string key;
    };
    const std::vector<PinCase> pins{
        {"  editor\t", "/work/app", "editor"},
        {" \t ", std::nullopt, "claude|"},
        {std::nullopt, "/work/app", "claude|/work/app"},
        {"\n", "/w", "\n"},
    };
    for (const auto& each : pins)
        EXPECT_EQ(sessionPinKey(each.pane, each.cwd, "claude"), each.key) << each.key;
}

TEST_F(PanelGroupingTests, CodexManagedWorktreesAreTheCodexFolderUnderTheHomeAndBelowIt) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases{
        {home + "/Documents/Codex", true},
        {home + "/Documents/Codex/", true},
        {home + "/Documents/Codex/wt-1//", true},
        {home + "/Documents/Codex/wt/../other", true},
        {"~/Documents/Codex/wt", true},
        {home + "/Documents/Codex2", false},
        {home + "/Documents/Codex2/wt", false},
        {home + "/Documents/Codex/..", false},
        {"/elsewhere/Documents/Codex", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [cwd, managed] : cases)
        EXPECT_EQ(PanelGrouping::isCodexManagedWorktree(cwd), managed) << cwd.value_or("(none)");
    // A home given explicitly wins over the current one.
    EXPECT_TRUE(PanelGrouping::isCodexManagedWorktree("/other/Documents/Codex/x", "/other/"));
    EXPECT_FALSE(PanelGrouping::isCodexManagedWorktree(home + "/Documents/Codex/x", "/other"));
}

TEST_F(PanelGroupingTests, NoPaneBucketsAndTailSeats) {
    struct Case {
        GroupingCard card;
        std::string bucket;
    };
    const std::vector<Case> cases{
        {{"app", "codex", "/work/x", AgentActivity::idle, 1min, false, false, "com.openai.codex"},
         "Codex app"},
        {{"root", "codex", home + "/Documents/Codex"}, "Codex app"},
        {{"cli", "codex", "/work/x"}, "Terminal"},
        {{"other-app", "claude", "/work/x", AgentActivity::idle, 1min, false, false, "com.openai.codex"},
         "Terminal"},
        {{"virare", "virare"}, "Virare"},
        {{"chat", "claudechat", "/work/x"}, "Claude Chat"},
        {{"bare", "gemini"}, "Terminal"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(PanelGrouping::noPaneBucket(groupingSnapshot(each.card)), each.bucket) << each.card.id;
    EXPECT_EQ(PanelGrouping::unrankedTailSeat("Terminal"), 1);
    for (const char* bucket : {"Codex app", "Virare", "Claude Chat", "Other"})
        EXPECT_EQ(PanelGrouping::unrankedTailSeat(bucket), 2) << bucket;
}

TEST_F(PanelGroupingTests, FolderLabelsQualifyClashingLeavesByParentThenByTildePath) {
    struct Case {
        const char* name;
        StringMap leafByPath;
        StringMap labels;
    };
    const std::vector<Case> cases{
        {"two api folders and a unique leaf",
         {{"/a/api", "api"}, {"/b/api", "api"}, {"/x/lib", "lib"}},
         {{"/a/api", "a/api"}, {"/b/api", "b/api"}, {"/x/lib", "lib"}}},
        {"the parents clash too",
         {{home + "/one/src/api", "api"},
          {home + "/two/src/api", "api"},
          {"/opt/src/api", "api"},
          {"/srv/web", "web"}},
         {{home + "/one/src/api", "~/one/src/api"},
          {home + "/two/src/api", "~/two/src/api"},
          {"/opt/src/api", "/opt/src/api"},
          {"/srv/web", "web"}}},
        {"a leaf that is the path's only component",
         {{"/api", "api"}, {"/x/api", "api"}},
         {{"/api", "api"}, {"/x/api", "x/api"}}},
        {"a label that is no component of its path takes the parent's name",
         {{"/p/q/encoded", "name"}, {"/r/name", "name"}},
         {{"/p/q/encoded", "q/name"}, {"/r/name", "r/name"}}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(PanelGrouping::folderGroupLabels(each.leafByPath), each.labels) << each.name;
    EXPECT_EQ(PanelGrouping::qualifiedFolderLabel("/only", "name"), "name");
    EXPECT_EQ(PanelGrouping::canonicalFolderPath("/work//app/./sub/..//"), "/work/app");
    EXPECT_EQ(PanelGrouping::canonicalFolderPath("/"), "/");
}

TEST_F(PanelGroupingTests, TheNeedsYouListHoldsWaitingAndCoolingCardsOldestFirst) {
    struct Case {
        const char* name;
        std::vector<GroupingCard> cards;
        std::vector<GroupingCard> cooling;
        Strings pinned;
        StringMap workspace = {};
    };
    const std::vector<Case> cases{
        {"none", {}, {}, {}},
        {"waiting cards, the older first, then by id",
         {{"b", "claude", "/w/b", AgentActivity::needsInput, 5min},
          {"a", "claude", "/w/a", AgentActivity::needsInput, 5min},
          {"c", "claude", "/w/c", AgentActivity::needsInput, 9min},
          {"idle", "claude", "/w/i", AgentActivity::idle, 60min}},
         {},
         {"c", "a", "b"}},
        {"an unseen failure entered later still leads",
         {{"old", "claude", "/w/o", AgentActivity::needsInput, 30min},
          {"failed", "claude", "/w/f", AgentActivity::needsInput, 1min, true}},
         {},
         {"failed", "old"}},
        {"a cooling card is ordered by its frozen snapshot, not its live one",
         {{"waiting", "claude", "/w/w", AgentActivity::needsInput, 10min},
          {"answered", "claude", "/w/a", AgentActivity::working, 1s}},
         {{"answered", "claude", "/w/a", AgentActivity::needsInput, 20min},
          {"gone", "claude", "/w/g", AgentActivity::needsInput, 60min}},
         {"answered", "waiting"}},
        {"a waiting card with a workspace label is only in the list",
         {{"w", "claude", "/w/w", AgentActivity::needsInput, 1min}},
         {},
         {"w"},
         {{"w", "Docs"}}},
    };
    for (const auto& each : cases) {
        const SessionMap sessions = groupingSessions(each.cards);
        const auto groups = PanelGrouping::derivePanelGroups({sessions,
                                                              each.workspace,
                                                              PanelPins::none(),
                                                              {},
                                                              groupingSessions(each.cooling),
                                                              PanelGroupOrder::none(),
                                                              PanelCardOrder::none(),
                                                              PanelCardHomes::none(),
                                                              {}});
        EXPECT_EQ(groups.pinned, each.pinned) << each.name;
        for (const auto& id : each.pinned)
            EXPECT_FALSE(headerById(groups).contains(id)) << each.name << ": " << id << " is also in a group";
    }
}

TEST_F(PanelGroupingTests, EachCardIsPlacedByWorkspaceThenAppSectionThenFolderThenTerminal) {
    const std::vector<GroupingCard> cards{
        {"tilde", "claude", "/work/ignored"},
        {"blank", "claude", "/work/site"},
        {"virare", "virare"},
        {"chat", "claudechat", "/work/chat"},
        {"virare-ws", "virare"},
        {"codex-worktree", "codex", home + "/Documents/Codex/wt-7"},
        {"codex-app", "codex", "/work/app", AgentActivity::idle, 1min, false, false, "com.openai.codex"},
        {"codex-sibling", "codex", home + "/Documents/Codex2"},
        {"codex-cli", "codex", "/work/api"},
        {"folder", "claude", "/work/site/"},
        {"shared", "gemini", "/srv/proj"},
        {"nowhere", "claude"},
    };
    const StringMap workspace{
        {"tilde", "  ~proj "}, {"blank", " \t "}, {"virare-ws", "Desk"}, {"other", "x"}};
    const SessionMap sessions = groupingSessions(cards);
    const auto groups = PanelGrouping::derivePanelGroups(sessions, workspace);
    EXPECT_EQ(headerById(groups), (StringMap{
                                      {"tilde", "proj"},
                                      {"blank", "site"},
                                      {"virare", "No workspace \u00b7 Virare"},
                                      {"chat", "No workspace \u00b7 Claude Chat"},
                                      {"virare-ws", "Desk"},
                                      {"codex-worktree", "No workspace \u00b7 Codex app"},
                                      {"codex-app", "No workspace \u00b7 Codex app"},
                                      {"codex-sibling", "Codex2"},
                                      {"codex-cli", "api"},
                                      {"folder", "site"},
                                      {"shared", "proj"},
                                      {"nowhere", "No workspace \u00b7 Terminal"},
                                  }));
    for (const auto& group : groups.groups)
        EXPECT_EQ(group.kind(), group.header.starts_with("No workspace \u00b7 ") ? PanelGroupKind::trailing
                                                                                 : PanelGroupKind::workspace);
    EXPECT_EQ(PanelGroup({"No workspace \u00b7 Terminal", {}}).workspaceLabel(), "");
    EXPECT_EQ(PanelGroup({"No workspace", {}}).workspaceLabel(), "No workspace");
}

TEST_F(PanelGroupingTests, GroupsFollowPinsThenTheStoredOrderThenNameThenTheTailRule) {
    const std::vector<GroupingCard> cards{
        {"b", "claude", "/work/beta"},
        {"a", "claude", "/work/alpha"},
        {"t", "claude"},
        {"c", "claudechat"},
        {"v", "virare"},
        {"x", "codex", home + "/Documents/Codex"},
    };
    const SessionMap sessions = groupingSessions(cards);
    struct Case {
        const char* name;
        Strings pinnedWorkspaces;
        Strings order;
        Strings headers;
    };
    const Strings natural{"alpha",
                          "beta",
                          "No workspace \u00b7 Terminal",
                          "No workspace \u00b7 Claude Chat",
                          "No workspace \u00b7 Codex app",
                          "No workspace \u00b7 Virare"};
    const std::vector<Case> cases{
        {"nothing stored", {}, {}, natural},
        {"pinned workspaces lead in pin order; a pin without a group changes nothing",
         {"No workspace \u00b7 Virare", "gone", "beta"},
         {},
         {"No workspace \u00b7 Virare", "beta", "alpha", "No workspace \u00b7 Terminal",
          "No workspace \u00b7 Claude Chat", "No workspace \u00b7 Codex app"}},
        {"an ordered bucket takes its ordered place",
         {},
         {"beta", "No workspace \u00b7 Codex app", "alpha"},
         {"beta", "No workspace \u00b7 Codex app", "alpha", "No workspace \u00b7 Terminal",
          "No workspace \u00b7 Claude Chat", "No workspace \u00b7 Virare"}},
        {"pins before the order",
         {"alpha"},
         {"No workspace \u00b7 Terminal", "alpha"},
         {"alpha", "No workspace \u00b7 Terminal", "beta", "No workspace \u00b7 Claude Chat",
          "No workspace \u00b7 Codex app", "No workspace \u00b7 Virare"}},
    };
    for (const auto& each : cases) {
        const auto groups = PanelGrouping::derivePanelGroups({sessions,
                                                              {},
                                                              PanelPins{each.pinnedWorkspaces, {}},
                                                              {},
                                                              {},
                                                              PanelGroupOrder(each.order),
                                                              PanelCardOrder::none(),
                                                              PanelCardHomes::none(),
                                                              {}});
        EXPECT_EQ(groupHeaders(groups), each.headers) << each.name;
    }
}

TEST_F(PanelGroupingTests, CardsFollowPinsThenTheManualOrderThenWorkingFreshFlaresAndTheRestNewestFirst) {
    const std::vector<GroupingCard> cards{
        {"idle-new", "claude", "/work/app", AgentActivity::idle, 1min},
        {"working-old", "claude", "/work/app", AgentActivity::working, 30min},
        {"flare-old", "claude", "/work/app", AgentActivity::finishedFlare, 20min},
        {"suppressed", "claude", "/work/app", AgentActivity::finishedFlare, 2min, false, true},
        {"working-new", "claude", "/work/app", AgentActivity::workingBackground, 5min},
        {"flare-new", "claude", "/work/app", AgentActivity::finishedFlare, 3min},
        {"idle-old", "claude", "/work/app", AgentActivity::idle, 40min},
    };
    const SessionMap sessions = groupingSessions(cards);
    StringMap pinKeys;
    for (const auto& card : cards)
        pinKeys.emplace(card.id, "key-" + card.id);
    struct Case {
        const char* name;
        Strings pinnedSessions;
        Strings manual;
        StringMap orderKeys;
        Strings ids;
    };
    const std::vector<Case> cases{
        {"default key",
         {},
         {},
         {},
         {"working-new", "working-old", "flare-new", "flare-old", "idle-new", "suppressed", "idle-old"}},
        {"pinned cards first in pin order, then the manual order",
         {"key-idle-old", "key-nobody", "key-flare-old"},
         {"suppressed", "missing", "working-old"},
         {},
         {"idle-old", "flare-old", "suppressed", "working-old", "working-new", "flare-new", "idle-new"}},
        {"the manual order names cards by their card-order keys",
         {},
         {"app-card"},
         {{"idle-new", "app-card"}},
         {"idle-new", "working-new", "working-old", "flare-new", "flare-old", "suppressed", "idle-old"}},
    };
    for (const auto& each : cases) {
        const auto groups = PanelGrouping::derivePanelGroups(
            {sessions,
             {},
             PanelPins{{}, each.pinnedSessions},
             pinKeys,
             {},
             PanelGroupOrder::none(),
             PanelCardOrder{{{"app", each.manual}, {"elsewhere", {"idle-old"}}}},
             PanelCardHomes::none(),
             each.orderKeys});
        ASSERT_EQ(groups.groups.size(), 1u) << each.name;
        EXPECT_EQ(groups.groups.front().ids, each.ids) << each.name;
    }
}

TEST_F(PanelGroupingTests, AHomeAppliesOnlyToAWorkspaceOrFolderGroupThatExists) {
    const std::vector<GroupingCard> cards{
        {"app1", "claude", "/work/app"},
        {"app2", "claude", "/work/app"},
        {"site", "claude", "/work/site"},
        {"term", "claude"},
        {"waiting", "claude", "/work/app", AgentActivity::needsInput},
    };
    const SessionMap sessions = groupingSessions(cards);
    const StringMap pinKeys{{"app1", "k-app1"},
                            {"app2", "k-app2"},
                            {"site", "k-site"},
                            {"term", "k-term"},
                            {"waiting", "k-waiting"}};
    struct Case {
        const char* name;
        StringMap homes;
        std::map<std::string, Strings> groups;
    };
    const std::vector<Case> cases{
        {"a card moves into another folder group",
         {{"k-app1", "site"}},
         {{"app", {"app2"}}, {"site", {"app1", "site"}}, {"No workspace \u00b7 Terminal", {"term"}}}},
        {"the last card leaves its group, which disappears; a bucket card moves too",
         {{"k-site", "app"}, {"k-term", "app"}},
         {{"app", {"app1", "app2", "site", "term"}}}},
        {"a missing group, a trailing bucket, the own group and a waiting card are not applied",
         {{"k-app1", "gone"},
          {"k-app2", "No workspace \u00b7 Terminal"},
          {"k-site", "site"},
          {"k-waiting", "site"}},
         {{"app", {"app1", "app2"}}, {"site", {"site"}}, {"No workspace \u00b7 Terminal", {"term"}}}},
    };
    for (const auto& each : cases) {
        const auto groups = PanelGrouping::derivePanelGroups({sessions,
                                                              {},
                                                              PanelPins::none(),
                                                              pinKeys,
                                                              {},
                                                              PanelGroupOrder::none(),
                                                              PanelCardOrder::none(),
                                                              PanelCardHomes{each.homes},
                                                              {}});
        std::map<std::string, Strings> got;
        for (const auto& group : groups.groups)
            got.emplace(group.header, group.ids);
        EXPECT_EQ(got, each.groups) << each.name;
        EXPECT_EQ(groups.pinned, Strings{"waiting"}) << each.name;
    }
}

} // namespace
} // namespace vidav
