// The subagent rows on their own, over a small card store: the fold of a card into its parent's rows, the
// rows a folded card held moving up with it, rows turned into cards of their own and rows hidden, and what
// each asks of the links, including a parent that has gone.
#include "Tests/Common/RecordedRowHandovers.h"
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Subsessions/SubagentRows.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The fixture stands for the process watch, the transcripts, the titles and the handovers too: a watch, a
/// follow, a title read and each handover are calls of its own.
struct LoneSubagentRows : ProcessWatch, TranscriptFollowing, RowTitleReads, RecordedRowHandovers {
    TestClock clock{TimePoint{} + hours(3)};
    StatusEngine engine{clock.clock(), StatusConstants::standard};
    test::SmallCardStore store;
    ScriptedStateChores chores;
    std::unique_ptr<SubagentRows> rows;

    void tryMonitorSession(const std::string& key) override { calls.push_back("watch " + key); }
    void attachIfNeeded(const std::string& key) override { calls.push_back("follow " + key); }
    void readTitleNow(const std::string& key, const std::string& id) override {
        calls.push_back("title " + key + " of " + id);
    }

    LoneSubagentRows() {
        SubagentRows::Links links;
        links.clock = clock.clock();
        links.engine = &engine;
        // A card stands under its own key or its provider's session id.
        chores.cards = [this](const std::string& id) -> std::optional<std::string> {
            for (const auto& [key, card] : store.sessions)
                if (key == id || card.providerSessionId == id)
                    return key;
            return std::nullopt;
        };
        links.chores = &chores;
        links.handovers = this;
        links.titles = this;
        links.transcripts = this;
        links.processes = this;
        rows = std::make_unique<SubagentRows>(store, std::move(links));
    }

    SessionSnapshot& card(const std::string& key, AgentActivity status, const std::string& source = "agent") {
        SessionSnapshot made(clock.now() - minutes(10), clock.clock());
        made.source = source;
        made.providerSessionId = key;
        made.setStatus(status, clock.now() - minutes(2));
        made.lastActivity = clock.now() - minutes(2);
        return store.sessions.insert_or_assign(key, std::move(made)).first->second;
    }

    SubagentState row(const std::string& id, AgentActivity status, Duration quiet,
                      std::optional<std::string> tool = std::nullopt) const {
        SubagentState made(id, "worker", clock.clock());
        made.status = status;
        made.currentTool = std::move(tool);
        made.lastActivity = clock.now() - quiet;
        made.lastEventAt = clock.now() - quiet;
        return made;
    }
};

TEST(SubagentRows, AWithdrawnCardHandsItsFailureOnOrHasItSeenAndGivesBackTheRowsItHeld) {
    for (const bool handOn : {true, false}) {
        LoneSubagentRows lone;
        lone.card("P", AgentActivity::working);
        lone.card("C", AgentActivity::working)
            .subagents.emplace("g1", lone.row("g1", AgentActivity::working, 5s));

        const SubagentRows::Rows held =
            lone.rows->withdraw("C", handOn ? std::optional<std::string>("P") : std::nullopt);
        ASSERT_EQ(held.size(), 1u) << handOn;
        EXPECT_EQ(held.at("g1").agentId, "g1") << handOn;
        EXPECT_EQ(lone.calls, std::vector<std::string>{handOn ? "failure C to P" : "seen C"});
        ASSERT_EQ(lone.store.removals.size(), 1u) << handOn;
        EXPECT_EQ(lone.store.removals.front().key, "C");
        EXPECT_EQ(lone.store.removals.front().reason, StatusRemovalReason::cardWithdrawn);
        EXPECT_TRUE(lone.store.contains("P"));
    }
    // A card that is gone already asks nothing and removes nothing.
    LoneSubagentRows lone;
    EXPECT_TRUE(lone.rows->withdraw("C", "P").empty());
    EXPECT_TRUE(lone.calls.empty());
    EXPECT_TRUE(lone.store.removals.empty());
}

TEST(SubagentRows, TheRowsAFoldedCardHeldMoveUpWithItClosedWhenStaleAndNeverOverARow) {
    struct Case {
        const char* name;
        AgentActivity parentStatus;
        bool parentArchived;
        Duration parentRestedAgo;
        Duration rowQuiet;
        AgentActivity arrives;
    };
    const Duration liveness = minutes(5);
    for (const Case& row : std::vector<Case>{
             {"fresh under a working parent", AgentActivity::working, false, minutes(1), 30s,
              AgentActivity::working},
             {"quiet past the liveness", AgentActivity::working, false, minutes(1), liveness + 1s,
              AgentActivity::idle},
             {"quiet just within it", AgentActivity::working, false, minutes(1), liveness - 1s,
              AgentActivity::working},
             {"archived parent", AgentActivity::working, true, minutes(1), 30s, AgentActivity::idle},
             {"parent at rest since the row's last event", AgentActivity::idle, false, 10s, 30s,
              AgentActivity::idle},
             {"parent at rest before it", AgentActivity::idle, false, minutes(1), 30s,
              AgentActivity::working},
         }) {
        LoneSubagentRows lone;
        SessionSnapshot& parent = lone.card("P", row.parentStatus);
        parent.archived = row.parentArchived;
        parent.enteredBucketAt = lone.clock.now() - row.parentRestedAgo;
        SubagentState own("kept", "mine", lone.clock.clock());
        parent.subagents.emplace("kept", own);
        SessionSnapshot& child = lone.card("C", AgentActivity::working);
        child.subagents.emplace("g1", lone.row("g1", AgentActivity::working, row.rowQuiet, "Bash"));
        child.subagents.emplace("kept", lone.row("kept", AgentActivity::working, 1s, "Edit"));
        // The parent as it was before the fold is what the rows are judged against.
        const SessionSnapshot before = parent;

        lone.rows->handUp(lone.rows->withdraw("C", "P"), "P", before, lone.clock.now(), liveness);
        const auto& rows = lone.store.sessions.at("P").subagents;
        ASSERT_TRUE(rows.contains("g1")) << row.name;
        EXPECT_EQ(rows.at("g1").status, row.arrives) << row.name;
        EXPECT_EQ(rows.at("g1").currentTool,
                  row.arrives == AgentActivity::idle ? std::nullopt : std::optional<std::string>("Bash"))
            << row.name;
        EXPECT_EQ(rows.at("kept"), own) << row.name << ": the parent's own row stays as it was";
    }
}

TEST(SubagentRows, AParentThatIsGoneTakesNoRowNoLineAndNoActivity) {
    LoneSubagentRows lone;
    const SessionSnapshot parent(lone.clock.now(), lone.clock.clock());
    lone.rows->handUp({{"g1", lone.row("g1", AgentActivity::working, 1s)}}, "P", parent, lone.clock.now(),
                      minutes(5));
    lone.rows->putRow("P", "g1", lone.row("g1", AgentActivity::working, 1s));
    EXPECT_FALSE(lone.rows->dropRow("P", "g1"));
    lone.rows->showAgentLine("P", "Ada", true);
    lone.rows->takeActivity("P", lone.clock.now());
    SubagentRows::clearAgentLine(lone.store, "P");
    EXPECT_TRUE(lone.store.sessions.empty()) << "nothing made a card";
    EXPECT_EQ(lone.store.writes, 0);

    // A parent that goes while its child's rows move up keeps none of them.
    lone.card("C", AgentActivity::working)
        .subagents.emplace("g1", lone.row("g1", AgentActivity::working, 1s));
    lone.card("P", AgentActivity::working);
    lone.store.sessions.erase("P");
    lone.rows->handUp(lone.rows->withdraw("C", "P"), "P", parent, lone.clock.now(), minutes(5));
    EXPECT_TRUE(lone.store.sessions.empty());
}

TEST(SubagentRows, TheAgentLineSettlesTheParentsTurnFirstAndTakesAToolLineOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::optional<std::string> tool;
        bool overTool;
        std::optional<std::string> shows;
    };
    for (const Case& row : std::vector<Case>{
             {"over its tool", "Bash", true, "Agent"},
             {"beside its tool", "Bash", false, "Bash"},
             {"no tool line", std::nullopt, false, "Agent"},
         }) {
        LoneSubagentRows lone;
        SessionSnapshot& parent = lone.card("P", AgentActivity::idle);
        parent.currentTool = row.tool;
        parent.toolDescription = "own";
        lone.rows->showAgentLine("P", "Ada", row.overTool);
        const SessionSnapshot& after = lone.store.sessions.at("P");
        EXPECT_EQ(after.status, AgentActivity::working) << row.name << ": the turn settled";
        EXPECT_EQ(after.currentTool, row.shows) << row.name;
        EXPECT_EQ(after.toolDescription, row.shows == "Agent" ? "Ada" : "own") << row.name;
    }
}

TEST(SubagentRows, SeparateMakesACardOfEachRowWithTheParentsTerminalAndTheAgentsFacts) {
    LoneSubagentRows lone;
    SessionSnapshot& parent = lone.card("P", AgentActivity::working);
    parent.tmuxPane = "%3";
    parent.cwd = "/w";
    parent.currentTool = "Agent";
    parent.toolDescription = "Ada";
    parent.subagents.emplace("a1", lone.row("a1", AgentActivity::working, 20s, "Bash"));
    parent.subagents.emplace("b1", lone.row("b1", AgentActivity::idle, 40s));
    parent.subagents.emplace("k1", lone.row("k1", AgentActivity::working, 1s));
    // b1 has a card of its own under another key, with a folder of its own.
    SessionSnapshot& own = lone.card("B", AgentActivity::working);
    own.providerSessionId = "b1";
    own.cwd = "/own";
    own.sessionTitle = "Own title";
    // A card of another agent, and one of this agent without rows, are not parents.
    lone.card("O", AgentActivity::working, "other")
        .subagents.emplace("o1", lone.row("o1", AgentActivity::working, 1s));
    lone.card("Q", AgentActivity::working);

    std::vector<std::string> made;
    const auto isParent = [](const SessionSnapshot& card) { return card.source == "agent"; };
    const auto keep = [](const std::string& rowKey) { return rowKey == "k1"; };
    const auto cardOf = [&](SessionSnapshot& card, const std::string& childKey, const std::string& rowKey,
                            const SubagentState& row, const SessionSnapshot& from) {
        made.push_back(childKey + " of " + rowKey + " from " + *from.providerSessionId);
        EXPECT_EQ(card.status, row.status) << "the row's status is on the card first";
        card.sessionTitle = card.sessionTitle.value_or(row.agentType);
        return SubagentRows::Separated{rowKey == "a1", false};
    };
    EXPECT_TRUE(lone.rows->separate(isParent, keep, cardOf));

    EXPECT_EQ(made, (std::vector<std::string>{"a1 of a1 from P", "B of b1 from P"}));
    const SessionSnapshot& a = lone.store.sessions.at("a1");
    EXPECT_EQ(a.source, "agent");
    EXPECT_EQ(a.providerSessionId, "a1");
    EXPECT_EQ(a.tmuxPane, "%3");
    EXPECT_EQ(a.cwd, "/w");
    EXPECT_EQ(a.status, AgentActivity::working);
    EXPECT_EQ(a.currentTool, "Bash");
    EXPECT_EQ(a.lastActivity, lone.clock.now() - 20s);
    EXPECT_EQ(a.sessionTitle, "worker");
    const SessionSnapshot& b = lone.store.sessions.at("B");
    EXPECT_FALSE(lone.store.contains("b1")) << "the row's own card took it";
    EXPECT_EQ(b.cwd, "/own") << "what the card knows stays";
    EXPECT_EQ(b.tmuxPane, "%3") << "what it lacks comes from the parent";
    EXPECT_EQ(b.status, AgentActivity::idle);
    EXPECT_EQ(b.sessionTitle, "Own title");
    EXPECT_EQ(lone.calls,
              (std::vector<std::string>{"title a1 of a1", "follow a1", "focus a1", "title B of b1"}))
        << "a busy row takes the focus; each follow as the agent says";
    const SessionSnapshot& after = lone.store.sessions.at("P");
    EXPECT_EQ(after.subagents.size(), 1u);
    EXPECT_TRUE(after.subagents.contains("k1")) << "a kept row stays";
    EXPECT_EQ(after.currentTool, "Agent") << "a parent with a row left keeps its line";
    EXPECT_EQ(lone.store.sessions.at("O").subagents.size(), 1u);

    // The last rows go: so does the line. A row whose card is the parent's own stays a row.
    lone.store.sessions.at("P").subagents.emplace("P", lone.row("P", AgentActivity::working, 1s));
    EXPECT_TRUE(lone.rows->separate(
        isParent, [](const std::string&) { return false; }, cardOf));
    EXPECT_EQ(lone.store.sessions.at("P").subagents.size(), 1u);
    EXPECT_TRUE(lone.store.sessions.at("P").subagents.contains("P"));
    EXPECT_EQ(lone.store.sessions.at("P").currentTool, "Agent");
    lone.store.sessions.at("P").subagents.clear();
    lone.store.sessions.at("P").subagents.emplace("z1", lone.row("z1", AgentActivity::idle, 1s));
    EXPECT_TRUE(lone.rows->separate(
        isParent, [](const std::string&) { return false; }, cardOf));
    EXPECT_TRUE(lone.store.sessions.at("P").subagents.empty());
    EXPECT_EQ(lone.store.sessions.at("P").currentTool, std::nullopt);
    EXPECT_EQ(lone.store.sessions.at("P").toolDescription, std::nullopt);
    EXPECT_FALSE(lone.rows->separate(
        isParent, [](const std::string&) { return false; }, cardOf));
}

TEST(SubagentRows, HideEmptiesTheRowsAndDropsOnlyTheAgentLineAndRowsWithCardsGoInSeparate) {
    LoneSubagentRows lone;
    const auto isParent = [](const SessionSnapshot& card) { return card.source == "agent"; };
    lone.card("P", AgentActivity::working).currentTool = "Agent";
    lone.store.sessions.at("P").subagents.emplace("a1", lone.row("a1", AgentActivity::working, 1s));
    lone.card("Q", AgentActivity::working).currentTool = "Bash";
    lone.store.sessions.at("Q").subagents.emplace("b1", lone.row("b1", AgentActivity::working, 1s));
    lone.card("O", AgentActivity::working, "other")
        .subagents.emplace("o1", lone.row("o1", AgentActivity::working, 1s));
    EXPECT_TRUE(lone.rows->hideRows(isParent));
    EXPECT_TRUE(lone.store.sessions.at("P").subagents.empty());
    EXPECT_EQ(lone.store.sessions.at("P").currentTool, std::nullopt);
    EXPECT_TRUE(lone.store.sessions.at("Q").subagents.empty());
    EXPECT_EQ(lone.store.sessions.at("Q").currentTool, "Bash");
    EXPECT_EQ(lone.store.sessions.at("O").subagents.size(), 1u);
    EXPECT_FALSE(lone.rows->hideRows(isParent));

    // In "separate" a row whose subagent has a card of its own goes; one without, or the parent's own, stays.
    SessionSnapshot& parent = lone.store.sessions.at("P");
    parent.currentTool = "Agent";
    parent.subagents.emplace("a1", lone.row("a1", AgentActivity::working, 1s));
    parent.subagents.emplace("P", lone.row("P", AgentActivity::working, 1s));
    lone.card("A", AgentActivity::working).providerSessionId = "a1";
    EXPECT_TRUE(lone.rows->dropRowsWithCards(isParent));
    EXPECT_FALSE(lone.store.sessions.at("P").subagents.contains("a1"));
    EXPECT_TRUE(lone.store.sessions.at("P").subagents.contains("P"));
    EXPECT_EQ(lone.store.sessions.at("P").currentTool, "Agent");
    EXPECT_FALSE(lone.rows->dropRowsWithCards(isParent));
    lone.store.sessions.at("P").subagents.emplace("c1", lone.row("c1", AgentActivity::working, 1s));
    lone.store.sessions.at("P").subagents.erase("P");
    lone.card("C", AgentActivity::working).providerSessionId = "c1";
    EXPECT_TRUE(lone.rows->dropRowsWithCards(isParent));
    EXPECT_EQ(lone.store.sessions.at("P").currentTool, std::nullopt) << "the last row took the line";
}

} // namespace
} // namespace vidav::testing
