// Claude child sessions on their own, over a small card store and canned process facts: a print child's hook
// event folded onto its parent's card, a parked job's parent card found from Claude's session registry, a
// fold pass moving a job's row, and a mode change folding a known child card and separating it again.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/ClaudeCensus/ClaudeChildChannel.h"
#include "Vidav/ClaudeCensus/ExecChildren.h"

#include "HookEventParsing.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "Tests/VidavTests/AppState/CannedProcessFacts.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

// Claude session S-parent at pid 400 runs a shell (450) that runs a print child (500) as session S-child.
/// The fixture stands for the `codex exec` children: it counts the checks it is asked for and has no
/// separated child; and for the ask queues, which hold no ask.
struct LoneClaudeChildren : ExecChildren, HeldAsks {
    TestClock clock{TimePoint{} + 7h};
    const TimePoint epoch = clock.now() - 1h;
    CannedProcessTable canned;
    test::SmallCardStore store;
    ScriptedStateChores chores;
    std::string& mode = chores.mode;
    std::vector<HookEvent> landed;
    std::set<std::string> queuedAskers;
    int execChecks = 0;
    std::unique_ptr<ClaudeChildChannel> channel;

    void markCardsForCheck() override { ++execChecks; }
    bool isSeparatedEphemeral(const std::string&, const std::string&) const override { return false; }
    void pruneChildLinks() override {}
    bool holdsHeldAsks(const std::string&) const override { return false; }
    bool holdsFoldedAsk(const std::string& asker) const override { return queuedAskers.contains(asker); }

    LoneClaudeChildren() {
        ClaudeChildChannel::Links links;
        links.clock = clock.clock();
        links.chores = &chores;
        links.asks = this;
        // Every card stands under its provider's id here.
        chores.cards = [this](const std::string& id) -> std::optional<std::string> {
            return store.contains(id) ? std::optional(id) : std::nullopt;
        };
        links.eventDoor = [this](const HookEvent& event) { landed.push_back(event); };
        links.censusNow = [this] { return clock.now(); };
        links.execChildren = this;
        channel = std::make_unique<ClaudeChildChannel>(store, std::move(links));
        channel->setProcessFacts(canned.facts());

        canned.processes[400] = {1, epoch, {"claude"}, {}};
        canned.processes[450] = {400, epoch, {"bash", "-c", "claude -p hi"}, {}};
        canned.processes[500] = {450,
                                 epoch + 5s,
                                 {"claude", "-p", "hi"},
                                 {{"CLAUDE_CODE_CHILD_SESSION", "1"},
                                  {"CLAUDE_CODE_SESSION_ID", "S-parent"},
                                  {"CLAUDE_PID", "400"}}};
        claudeCard("S-parent", 400, epoch);
    }

    SessionSnapshot& claudeCard(const std::string& key, std::int32_t pid, TimePoint start,
                                AgentActivity status = AgentActivity::working) {
        SessionSnapshot card(epoch, clock.clock());
        card.source = "claude";
        card.status = status;
        card.cliPid = pid;
        card.cliStartTime = start;
        return store.sessions.insert_or_assign(key, std::move(card)).first->second;
    }

    HookEvent childEvent(const std::string& name = "PreToolUse") const {
        return parseHookEvent(JSONValue{{"hook_event_name", name},
                                        {"session_id", "S-child"},
                                        {"tool_name", "Bash"},
                                        {"transcript_path", "/t/S-child.jsonl"},
                                        {"_ppid", 500}});
    }

    std::vector<std::string> rows(const std::string& key) const {
        std::vector<std::string> ids;
        for (const auto& [id, row] : store.sessions.at(key).subagents)
            ids.push_back(id);
        return ids;
    }
};

TEST(ClaudeChildChannel, APrintChildsEventLandsOnItsParentsCardAsTheModeSays) {
    struct Case {
        std::string mode;
        bool folds;
        bool hidden;
    };
    for (const Case& each :
         {Case{"merge", true, false}, Case{"hide", true, true}, Case{"separate", false, false}}) {
        SCOPED_TRACE(each.mode);
        LoneClaudeChildren lone;
        lone.mode = each.mode;
        auto folded = lone.channel->foldedEvent(lone.childEvent());
        ASSERT_EQ(folded.has_value(), each.folds);
        if (!folded)
            continue;
        EXPECT_EQ(folded->sessionId, "S-parent");
        EXPECT_EQ(StatusDriverRouting::foldedAsker(*folded), "S-child");
        EXPECT_EQ(folded->rawJSON["agent_type"], "claude -p");
        // The parent must neither tail the child's transcript nor adopt its process.
        EXPECT_FALSE(folded->rawJSON.contains("transcript_path"));
        EXPECT_FALSE(folded->rawJSON.contains("_ppid"));
        EXPECT_EQ(folded->rawJSON.contains(std::string(StatusDriverRouting::hiddenSubsessionAskKey)),
                  each.hidden);

        // Through the door: the event lands on the parent but in "hide"; the child's end ends its task in
        // both.
        lone.channel->foldedEventDoor(*folded);
        EXPECT_EQ(lone.landed.size(), each.hidden ? 0u : 1u);
        EXPECT_TRUE(lone.store.statusInputs.empty()) << "a tool call ends nothing";
        lone.channel->foldedEventDoor(*lone.channel->foldedEvent(lone.childEvent("Stop")));
        ASSERT_EQ(lone.store.statusInputs.size(), 1u);
        EXPECT_EQ(lone.store.statusInputs[0].first, "S-parent");
        EXPECT_EQ(lone.store.statusInputs[0].second, StatusInput::childTaskEnded("S-child"));
    }
}

TEST(ClaudeChildChannel, AChildWhoseParentProcessIsGoneIsMarkedAnOrphanOnce) {
    LoneClaudeChildren lone;
    EXPECT_TRUE(lone.channel->foldedEvent(lone.childEvent()));
    lone.canned.processes.erase(400);
    EXPECT_EQ(lone.channel->foldedEvent(lone.childEvent()), std::nullopt);
    EXPECT_EQ(lone.channel->stores().orphanChildTasks.at("S-child"), "S-parent");
    EXPECT_EQ(lone.channel->foldedEvent(lone.childEvent()), std::nullopt);
    EXPECT_EQ(lone.store.toldFields, std::vector<AppStateField>{AppStateField::claudeOrphanChildTasks})
        << "the same record again tells nobody";
    EXPECT_TRUE(lone.store.removals.empty());
}

// Session S-parent parked background job "job-1", which runs at pid 800 as session S-job with a card of its
// own; only the registry of the job's configuration folder ties the two together.
TEST(ClaudeChildChannel, AParkedJobFindsItsParentCardFromTheRegistryAndItsOwnCardGoes) {
    LoneClaudeChildren lone;
    TemporaryDirectory profile{"vidav-claude-child-profile"};
    lone.canned.processes[800] = {1,
                                  lone.epoch + 5s,
                                  {"claude", "--resume", "S-parent", "--fork-session"},
                                  {{"CLAUDE_CODE_SESSION_KIND", "bg"}}};
    lone.claudeCard("S-job", 800, lone.epoch + 5s);
    std::filesystem::create_directories(profile.path() / "sessions");
    writeFile(profile.path() / "sessions" / "400.json",
              R"({"pid":400,"sessionId":"S-parent","parkedJobId":"job-1"})");
    const auto jobEvent = parseHookEvent(JSONValue{{"hook_event_name", "PreToolUse"},
                                                   {"session_id", "S-job"},
                                                   {"tool_name", "Bash"},
                                                   {"_ppid", 800},
                                                   {"_claude_config_dir", profile.path().string()}});

    // Its card stands under its own process, so only a process known to be a background job may fold.
    EXPECT_TRUE(lone.channel->hookProcessIsBackgroundJob(800));
    // Registered but not parked: the job keeps its card, and the channel remembers it is not parked.
    writeFile(profile.path() / "sessions" / "800.json", R"({"pid":800,"sessionId":"S-job"})");
    EXPECT_EQ(lone.channel->parkedJobFoldedEvent(jobEvent), std::nullopt);
    EXPECT_TRUE(lone.channel->stores().backgroundJobProcesses.at(800).notParked);
    EXPECT_TRUE(lone.store.contains("S-job"));

    // Its parked registration proves the parent; only an ask would read the registry again now.
    writeFile(profile.path() / "sessions" / "800.json", R"({"pid":800,"sessionId":"S-job","jobId":"job-1"})");
    EXPECT_EQ(lone.channel->parkedJobFoldedEvent(jobEvent), std::nullopt);
    auto asking = jobEvent.rawJSON;
    asking["hook_event_name"] = "PermissionRequest";
    auto folded = lone.channel->parkedJobFoldedEvent(parseHookEvent(asking));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->sessionId, "S-parent");
    EXPECT_EQ(folded->rawJSON["agent_type"], "claude --bg");
    ASSERT_EQ(lone.store.removals.size(), 1u);
    EXPECT_EQ(lone.store.removals[0].key, "S-job");
    EXPECT_EQ(lone.store.removals[0].reason, StatusRemovalReason::cardWithdrawn);
    EXPECT_EQ(lone.channel->stores().foldedChildren.at("S-job"),
              (ClaudeChildFoldPass::Fold{profile.path().string(), "S-parent", true}));
    EXPECT_TRUE(lone.channel->stores().parkedJobLinks.contains(profile.path().string() +
                                                               std::string(1, '\0') + "job-1"));
}

TEST(ClaudeChildChannel, AFoldPassMovesAJobsRowToItsNewParentInOneWriteAndTellsBothParents) {
    LoneClaudeChildren lone;
    lone.claudeCard("S-other", 600, lone.epoch);
    lone.channel->stores().foldedChildren["S-job"] = {"/p", "S-parent", true};
    lone.store.sessions.at("S-parent")
        .subagents.emplace("S-job", SubagentState("S-job", "claude --bg", lone.clock.clock()));

    ClaudeChildFoldPass pass;
    pass.profile = "/p";
    pass.folds["S-job"] = {"/p", "S-other", true};
    pass.observations["S-other"].working = true;
    lone.channel->finishFoldPass(pass, lone.clock.now());

    EXPECT_TRUE(lone.rows("S-parent").empty());
    EXPECT_EQ(lone.rows("S-other"), std::vector<std::string>{"S-job"});
    EXPECT_EQ(lone.store.writes, 1);
    EXPECT_EQ(lone.channel->stores().foldedChildren.at("S-job").parentKey, "S-other");
    ChildTaskObservation working;
    working.working = true;
    ASSERT_EQ(lone.store.statusInputs.size(), 2u);
    EXPECT_EQ(lone.store.statusInputs[0],
              std::pair(std::string("S-other"), StatusInput::childTasksObserved(working)));
    EXPECT_EQ(lone.store.statusInputs[1],
              std::pair(std::string("S-parent"), StatusInput::childTasksObserved(ChildTaskObservation{})));

    // The same pass again changes no row: the fold stands and its row only hears of the time.
    lone.clock.advance(1min);
    lone.channel->finishFoldPass(pass, lone.clock.now());
    EXPECT_EQ(lone.store.sessions.at("S-other").subagents.at("S-job").lastActivity, lone.clock.now());
    // An empty pass ends the fold and takes the row away.
    ClaudeChildFoldPass empty;
    empty.profile = "/p";
    lone.channel->finishFoldPass(empty, lone.clock.now());
    EXPECT_TRUE(lone.rows("S-other").empty());
    EXPECT_TRUE(lone.channel->stores().foldedChildren.empty());
}

TEST(ClaudeChildChannel, MergeFoldsAKnownChildCardIntoARowAndSeparateTakesTheRowOffAgain) {
    LoneClaudeChildren lone;
    lone.claudeCard("S-child", 500, lone.epoch + 5s);
    lone.channel->stores().cardsAwaitingFold.insert("S-gone");

    EXPECT_TRUE(lone.channel->applyModeToKnownSessions());
    EXPECT_EQ(lone.execChecks, 1);
    EXPECT_FALSE(lone.store.contains("S-child"));
    ASSERT_EQ(lone.store.removals.size(), 1u);
    EXPECT_EQ(lone.store.removals[0].reason, StatusRemovalReason::cardWithdrawn);
    EXPECT_EQ(lone.rows("S-parent"), std::vector<std::string>{"S-child"});
    EXPECT_EQ(lone.store.sessions.at("S-parent").subagents.at("S-child").agentType, "claude -p");
    ASSERT_EQ(lone.store.statusInputs.size(), 1u);
    EXPECT_EQ(lone.store.statusInputs[0].second, StatusInput::childTaskWorked("S-child"));
    EXPECT_TRUE(lone.channel->stores().cardsAwaitingFold.empty()) << "a key without a card waits no more";

    // In "separate" the child shows as a card of its own again: its row leaves the parent and its task ends.
    lone.mode = "separate";
    lone.claudeCard("S-child", 500, lone.epoch + 5s);
    lone.channel->stores().cardsAwaitingFold.insert("S-child");
    EXPECT_TRUE(lone.channel->applyModeToKnownSessions());
    EXPECT_TRUE(lone.rows("S-parent").empty());
    EXPECT_TRUE(lone.store.contains("S-child"));
    EXPECT_EQ(lone.store.statusInputs.back(),
              std::pair(std::string("S-parent"), StatusInput::childTaskEnded("S-child")));
    EXPECT_TRUE(lone.channel->stores().cardsAwaitingFold.empty());
    EXPECT_FALSE(lone.channel->applyModeToKnownSessions()) << "nothing is left to separate";
}

} // namespace
} // namespace vidav::testing
