// The Cursor subsession channel on its own, over a small card store: which cards it tells for subagents by
// their transcript's folder, the parent card it makes for one, and what each mode asks of the links.
#include "Tests/Common/RecordedRowHandovers.h"
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Transcripts/CursorSubsessionChannel.h"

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

const std::string kLoneCursorParent = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

/// The fixture stands for the other agents' rows, whose catching up is one of its calls ("folded"), and for
/// the process watch, the transcripts, the titles and the handovers, whose watches, follows, reads and
/// handovers are too; no card holds an ask.
struct LoneCursorSubsessions : ParentRowSync,
                               ProcessWatch,
                               TranscriptFollowing,
                               RowTitleReads,
                               RecordedRowHandovers,
                               HeldAsks {
    TestClock clock{TimePoint{} + hours(5)};
    StatusEngine engine{clock.clock(), StatusConstants::standard};
    test::SmallCardStore store;
    ScriptedStateChores chores;
    std::string& mode = chores.mode;
    std::unique_ptr<CursorSubsessionChannel> channel;

    bool holdsHeldAsks(const std::string&) const override { return false; }
    bool holdsFoldedAsk(const std::string&) const override { return false; }

    LoneCursorSubsessions() {
        CursorSubsessionChannel::Links links;
        links.rows.clock = clock.clock();
        links.rows.engine = &engine;
        chores.cards = [this](const std::string& id) -> std::optional<std::string> {
            return store.contains(id) ? std::optional(id) : std::nullopt;
        };
        links.rows.chores = &chores;
        links.rows.handovers = this;
        links.rows.titles = this;
        links.rows.transcripts = this;
        links.rows.processes = this;
        links.asks = this;
        links.otherRows = this;
        channel = std::make_unique<CursorSubsessionChannel>(store, std::move(links));
    }

    void tryMonitorSession(const std::string& key) override { calls.push_back("watch " + key); }
    void attachIfNeeded(const std::string& key) override { calls.push_back("follow " + key); }
    void readTitleNow(const std::string& key, const std::string&) override {
        calls.push_back("title " + key);
    }
    bool syncRowsFromParentRollouts() override {
        calls.push_back("folded");
        return false;
    }

    /// A Cursor card whose transcript lies in the parent conversation's folder.
    SessionSnapshot& child(const std::string& key, AgentActivity status) {
        SessionSnapshot card(clock.now() - minutes(3), clock.clock());
        card.source = "cursor";
        card.cwd = "/w";
        card.transcriptPath =
            "/h/.cursor/projects/w/agent-transcripts/" + kLoneCursorParent + "/" + key + ".jsonl";
        card.setStatus(status, clock.now());
        card.lastActivity = clock.now() - 5s;
        return store.sessions.insert_or_assign(key, std::move(card)).first->second;
    }
};

TEST(CursorSubsessionChannel, MergeFoldsAChildIntoAParentMadeForItAsItsStateSays) {
    struct Case {
        const char* name;
        AgentActivity status;
        bool closed;
        std::vector<std::string> calls;
        bool parentMade;
    };
    const std::string& parent = kLoneCursorParent;
    for (const Case& row : std::vector<Case>{
             {"working",
              AgentActivity::working,
              false,
              {"carry c to " + parent + " as c", "failure c to " + parent, "follow " + parent,
               "focus " + parent, "folded"},
              true},
             {"at rest: withdrawn, no parent made",
              AgentActivity::idle,
              false,
              {"failure c to " + parent, "folded"},
              false},
             {"closed",
              AgentActivity::working,
              true,
              {"carry c to " + parent + " as c", "failure c to " + parent, "folded"},
              true},
         }) {
        LoneCursorSubsessions lone;
        SessionSnapshot& made = lone.child("c", row.status);
        made.currentTool = "Edit";
        if (row.closed)
            made.closedSubagentIds = {"c"};
        EXPECT_TRUE(lone.channel->applyModeToKnownSessions()) << row.name;
        EXPECT_FALSE(lone.store.contains("c")) << row.name;
        EXPECT_EQ(lone.calls, row.calls) << row.name;
        ASSERT_EQ(lone.store.contains(parent), row.parentMade) << row.name;
        if (!row.parentMade)
            continue;
        const SessionSnapshot& card = lone.store.sessions.at(parent);
        EXPECT_EQ(card.providerSessionId, parent) << row.name;
        EXPECT_EQ(card.source, "cursor") << row.name;
        EXPECT_EQ(card.cwd, "/w") << row.name;
        if (row.closed) {
            EXPECT_EQ(card.status, AgentActivity::idle) << row.name;
            EXPECT_TRUE(card.subagents.empty()) << row.name;
            EXPECT_TRUE(card.closedSubagentIds.contains("c")) << row.name;
        } else {
            ASSERT_TRUE(card.subagents.contains("c")) << row.name;
            EXPECT_EQ(card.subagents.at("c").agentType, "cursor-subagent") << row.name;
            EXPECT_EQ(card.subagents.at("c").currentTool, "Edit") << row.name;
            EXPECT_EQ(card.currentTool, "Agent") << row.name;
            EXPECT_EQ(card.lastActivity, lone.clock.now() - 5s) << row.name;
        }
    }
}

TEST(CursorSubsessionChannel, HideWithdrawsChildrenWhoseAsksCanGoAndEmptiesTheRowsAndSeparateDoesNeither) {
    LoneCursorSubsessions lone;
    lone.mode = "hide";
    lone.child("c", AgentActivity::working);
    SessionSnapshot& parent =
        lone.store.sessions.try_emplace(kLoneCursorParent, lone.clock.now(), lone.clock.clock())
            .first->second;
    parent.source = "cursor";
    parent.currentTool = "Agent";
    parent.subagents.emplace("r1", SubagentState("r1", "cursor-subagent", lone.clock.clock()));

    lone.asksMove = false;
    EXPECT_TRUE(lone.channel->applyModeToKnownSessions()) << "the rows went";
    EXPECT_TRUE(lone.store.contains("c")) << "its ask cannot go";
    EXPECT_TRUE(lone.store.sessions.at(kLoneCursorParent).subagents.empty());
    EXPECT_EQ(lone.store.sessions.at(kLoneCursorParent).currentTool, std::nullopt);

    lone.asksMove = true;
    lone.calls.clear();
    EXPECT_TRUE(lone.channel->applyModeToKnownSessions());
    EXPECT_FALSE(lone.store.contains("c"));
    EXPECT_EQ(lone.calls, (std::vector<std::string>{"carry c to " + kLoneCursorParent + " as c", "seen c"}))
        << "a hidden child's failure is seen, never handed on";

    lone.mode = "separate";
    lone.child("d", AgentActivity::working);
    EXPECT_FALSE(lone.channel->applyModeToKnownSessions());
    EXPECT_TRUE(lone.store.contains("d"));
}

} // namespace
} // namespace vidav::testing
