// `codex exec` children on canned process facts: which card launched them, how their events land there as the
// child-session mode says, which launchers are passed over, and that a child process is read once.
#include "AppStateTestSupport.h"
#include "CannedProcessFacts.h"
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "Tests/Common/TestSupport.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ClaudeChildLink::ProcessGeneration;

const TimePoint execEpoch = kAppStateStart - 1h;
const std::string kExecLauncher = "0199a0b0-0000-7000-8000-00000000000a";
const std::string kExecOther = "0199a0b0-0000-7000-8000-00000000000b";
const std::string kExecChild = "0199a0b0-0000-7000-8000-0000000000c1";

struct CodexExecChildTest : ::testing::Test, AppStateFixture {
    CannedProcessTable canned;
    std::map<std::int32_t, CannedProcess>& table = canned.processes;
    int& argumentReads = canned.argumentReads;
    int& environmentReads = canned.environmentReads;

    CodexExecChildTest() {
        state->claudeChildren().setProcessFacts(canned.facts());
        // A terminal Codex session (300) runs `codex exec` through npm's wrapper (310, then 320).
        execFamily(320, {{"CODEX_THREAD_ID", kExecLauncher}});
        launcherCard(kExecLauncher);
    }

    void execFamily(std::int32_t child, std::map<std::string, std::string> environment,
                    std::vector<std::string> host = {"/usr/local/bin/codex"}) {
        table[300] = {1, execEpoch, std::move(host), {}};
        table[child - 10] = {300, execEpoch + 1s, {"node", "/n/node_modules/.bin/codex", "exec", "go"}, {}};
        table[child] = {
            child - 10, execEpoch + 1s, {"/n/vendor/bin/codex", "exec", "go"}, std::move(environment)};
    }
    // Claude session S-parent at pid 400 runs `codex exec` (520) from its Bash tool.
    void claudeFamily() {
        table[400] = {1, execEpoch, {"claude"}, {}};
        table[510] = {400, execEpoch + 1s, {"bash", "-c", "codex exec go"}, {}};
        table[520] = {510,
                      execEpoch + 1s,
                      {"/n/vendor/bin/codex", "exec", "go"},
                      {{"CLAUDE_CODE_CHILD_SESSION", "1"},
                       {"CLAUDE_CODE_SESSION_ID", "S-parent"},
                       {"CLAUDE_PID", "400"}}};
        SessionSnapshot& parent = addCard("S-parent");
        parent.source = "claude";
        parent.cliPid = 400;
        parent.cliStartTime = execEpoch;
    }
    SessionSnapshot& launcherCard(const std::string& key, std::optional<bool> daemon = false) {
        SessionSnapshot& card = addCard(key);
        card.source = "codex";
        card.codexTerminalHook = true;
        card.codexDaemonHosted = daemon;
        return card;
    }
    static HookEvent execEvent(JSONValue extra = JSONValue::object()) {
        JSONValue payload{{"hook_event_name", "PreToolUse"},
                          {"session_id", kExecChild},
                          {"tool_name", "Bash"},
                          {"_source", "codex"},
                          {"transcript_path", "/nowhere/rollout-" + kExecChild + ".jsonl"},
                          {"_ppid", 320}};
        payload.update(extra);
        return parseHookEvent(payload);
    }
    std::optional<std::string> landsOn(const HookEvent& event) {
        const auto adopted = state->hostAdoptedEvent(event);
        return adopted ? adopted->sessionId : std::nullopt;
    }
};

TEST_F(CodexExecChildTest, TheChildsEventsLandOnTheLauncherAsTheModeSays) {
    const auto merged = state->hostAdoptedEvent(execEvent());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->sessionId, kExecLauncher);
    EXPECT_EQ(merged->rawJSON["agent_id"], kExecChild);
    EXPECT_EQ(merged->rawJSON["agent_type"], "codex exec");
    EXPECT_TRUE(StatusDriverRouting::isFoldedChild(*merged));
    for (const char* gone : {"transcript_path", "_ppid", "_hook_ppid"})
        EXPECT_FALSE(merged->rawJSON.contains(gone)) << gone;
    EXPECT_FALSE(merged->rawJSON.contains(std::string(StatusDriverRouting::hiddenSubsessionAskKey)));
    EXPECT_EQ(state->codexExecChildren().memos().foldedThreads.at(kExecChild),
              (CodexExecFold{kExecLauncher, false, {320, execEpoch + 1s}}));
    EXPECT_EQ(state->hostAdoptedEvent(execEvent({{"agent_type", "reviewer"}}))->rawJSON["agent_type"],
              "reviewer");

    settings.setValue("pluginSessionMode", "hide");
    const auto hidden = state->hostAdoptedEvent(execEvent());
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->rawJSON[std::string(StatusDriverRouting::hiddenSubsessionAskKey)], true);

    settings.setValue("pluginSessionMode", "separate");
    EXPECT_EQ(landsOn(execEvent()), std::nullopt);
    settings.setValue("pluginSessionMode", "sideways");
    EXPECT_EQ(landsOn(execEvent()), std::nullopt);
}

TEST_F(CodexExecChildTest, ALauncherThatDoesNotQualifyIsPassedOverForTheNextThread) {
    table[320].environment = {{"CODEX_THREAD_ID", kExecLauncher}, {"CODEX_SESSION_ID", kExecOther}};
    launcherCard(kExecOther);
    const std::vector<std::pair<std::string, std::function<void(SessionSnapshot&)>>> cases{
        {"daemon flag unknown", [](SessionSnapshot& card) { card.codexDaemonHosted.reset(); }},
        {"daemon flag differs", [](SessionSnapshot& card) { card.codexDaemonHosted = true; }},
        {"in the desktop app",
         [](SessionSnapshot& card) { card.termBundleId = std::string(CodexTerminalRule::codexAppBundleId); }},
        {"remote", [](SessionSnapshot& card) { card.remoteHostId = "box"; }},
        {"a tombstone", [](SessionSnapshot& card) { card.isTombstone = true; }},
    };
    for (const auto& [name, spoil] : cases) {
        SessionSnapshot kept = state->sessions().at(kExecLauncher);
        spoil(state->sessions().at(kExecLauncher));
        EXPECT_EQ(landsOn(execEvent()), kExecOther) << name;
        state->sessions().at(kExecLauncher) = kept;
    }
    state->claudeChildren().markOrphan(kExecLauncher, "gone");
    EXPECT_EQ(landsOn(execEvent()), kExecOther) << "an orphan";
    state->claudeChildren().markOrphan(kExecLauncher, std::nullopt);
    EXPECT_EQ(landsOn(execEvent()), kExecLauncher);

    // A launcher of the managed daemon matches only a card its daemon hosts.
    table[300].argv = {"/usr/local/bin/codex", "app-server", "--managed-daemon"};
    table[320].start = execEpoch + 2s; // a new process: its launcher is read afresh
    EXPECT_EQ(landsOn(execEvent()), std::nullopt);
    state->sessions().at(kExecOther).codexDaemonHosted = true;
    EXPECT_EQ(landsOn(execEvent()), kExecOther);
}

TEST_F(CodexExecChildTest, AFoldedLaunchingThreadLeadsToItsOwnLauncher) {
    const std::string middle = "0199a0b0-0000-7000-8000-0000000000c0";
    state->codexExecChildren().memos().foldedThreads[middle] = {kExecLauncher, false, {900, execEpoch}};
    table[320].environment = {{"CODEX_THREAD_ID", middle}};
    EXPECT_EQ(landsOn(execEvent()), kExecLauncher);
    // Naming itself is no launcher.
    table[320].environment = {{"CODEX_THREAD_ID", kExecChild}};
    table[320].start = execEpoch + 2s;
    EXPECT_EQ(landsOn(execEvent()), std::nullopt);
}

TEST_F(CodexExecChildTest, EventsThatNeverFold) {
    TemporaryDirectory folder{"vidav-exec-rollout"};
    const fs::path internal = folder.path() / "rollout.jsonl";
    writeFile(internal, R"({"type":"session_meta","payload":{"id":"x","source":"internal_memory"}})"
                        "\n");
    JSONValue noPid = execEvent().rawJSON;
    noPid.erase("_ppid");
    const std::vector<std::pair<std::string, HookEvent>> cases{
        {"session default", execEvent({{"session_id", "default"}})},
        {"no pid", parseHookEvent(noPid)},
        {"a pid below 2", execEvent({{"_ppid", 1}})},
        {"another agent", execEvent({{"_source", "claude"}})},
        {"a remote host", execEvent({{"_remote_host_id", "box"}})},
        {"already folded", execEvent({{std::string(StatusDriverRouting::foldedChildKey), true}})},
        {"an internal thread", execEvent({{"transcript_path", internal.string()}})},
        {"a dead process", execEvent({{"_ppid", 4444}})},
    };
    for (const auto& [name, event] : cases)
        EXPECT_EQ(landsOn(event), std::nullopt) << name;
    EXPECT_TRUE(state->codexExecChildren().memos().foldedThreads.empty());
    EXPECT_TRUE(state->claudeChildren().stores().orphanChildTasks.empty());
    EXPECT_EQ(state->cards().size(), 1u);
}

TEST_F(CodexExecChildTest, AChildOfAClaudeSessionFoldsOntoItsCardAndItsOwnCardGoes) {
    claudeFamily();
    SessionSnapshot& own = addCard(kExecChild, AgentActivity::working);
    own.source = "codex";

    const auto adopted = state->hostAdoptedEvent(execEvent({{"_ppid", 520}}));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->sessionId, "S-parent");
    EXPECT_FALSE(state->cards().contains(kExecChild)) << "its own card folded in";
    EXPECT_EQ(state->cards().at("S-parent").subagents.at(kExecChild).agentType, "codex exec");

    // Once the Claude parent is gone the child is an orphan and keeps its events.
    table.erase(400);
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 520}})), std::nullopt);
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at(kExecChild), "S-parent");
}

TEST_F(CodexExecChildTest, AnAskingOwnCardWaitsAndFoldsAtItsNextEvent) {
    claudeFamily();
    SessionSnapshot& own = addCard(kExecChild, AgentActivity::needsInput);
    own.source = "codex";
    own.codexTerminalHook = true;
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 520}})), std::nullopt)
        << "established by its own hooks and awaiting no check";
    EXPECT_TRUE(state->codexExecChildren().memos().cardsAwaitingCheck.empty());

    state->codexExecChildren().markCardsForCheck();
    EXPECT_EQ(state->codexExecChildren().memos().cardsAwaitingCheck,
              (std::set<std::string>{kExecChild, kExecLauncher}));
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 520}})), std::nullopt) << "it asks";
    EXPECT_TRUE(state->cards().contains(kExecChild));
    EXPECT_TRUE(state->codexExecChildren().memos().cardsAwaitingCheck.contains(kExecChild));

    state->sessions().at(kExecChild).status = AgentActivity::idle;
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 520}})), "S-parent");
    EXPECT_FALSE(state->cards().contains(kExecChild));
    EXPECT_FALSE(state->codexExecChildren().memos().cardsAwaitingCheck.contains(kExecChild));

    // Outside the folding modes nothing awaits a check.
    settings.setValue("pluginSessionMode", "separate");
    state->codexExecChildren().markCardsForCheck();
    EXPECT_TRUE(state->codexExecChildren().memos().cardsAwaitingCheck.empty());
}

TEST_F(CodexExecChildTest, AClaudeParentThatIsNotSingledOutMakesTheChildAnOrphan) {
    claudeFamily();
    SessionSnapshot& twin = addCard("S-parent-twin");
    twin.source = "claude";
    twin.providerSessionId = "S-parent";
    twin.cliPid = 400;
    twin.cliStartTime = execEpoch;
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 520}})), std::nullopt);
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at(kExecChild), "S-parent");
}

TEST_F(CodexExecChildTest, AChildProcessIsReadOncePerGenerationAndFullMapsDropTheDeadFirst) {
    ASSERT_EQ(landsOn(execEvent()), kExecLauncher);
    const int arguments = argumentReads;
    const int environments = environmentReads;
    EXPECT_GT(environments, 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(landsOn(execEvent()), kExecLauncher);
    EXPECT_EQ(argumentReads, arguments);
    EXPECT_EQ(environmentReads, environments);

    // A memo that found no host keeps answering nothing for that process.
    table[300].argv = {"/bin/sh"};
    table[320].start = execEpoch + 2s;
    EXPECT_EQ(landsOn(execEvent()), std::nullopt);
    table[300].argv = {"/usr/local/bin/codex"};
    EXPECT_EQ(landsOn(execEvent()), std::nullopt);
    EXPECT_EQ(state->codexExecChildren().memos().launchers.at(320).hostIsDaemon, std::nullopt);

    // 63 more memos, then the 65th: the dead ones go first.
    auto& stores = state->codexExecChildren().memos();
    for (std::int32_t pid = 1000; pid < 1063; ++pid)
        stores.launchers[pid] = {{pid, execEpoch}, {}, std::nullopt};
    table[1000] = {1, execEpoch, {"sleep"}, {}};
    ASSERT_EQ(stores.launchers.size(), 64u);
    execFamily(2000, {{"CODEX_THREAD_ID", kExecLauncher}});
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 2000}})), kExecLauncher);
    EXPECT_EQ(stores.launchers.size(), 3u) << "the living 320, 1000 and the new 2000";

    for (int i = 0; i < 64; ++i)
        stores.foldedThreads["gone-" + std::to_string(i)] = {"no-card", true, {320, execEpoch + 2s}};
    EXPECT_EQ(landsOn(execEvent({{"_ppid", 2000}, {"session_id", kExecOther}})), kExecLauncher);
    EXPECT_EQ(stores.foldedThreads.size(), 2u);
}

TEST_F(CodexExecChildTest, ADiscoveredFoldedChildGetsNoCard) {
    DiscoveredSession find;
    find.sessionId = kExecChild;
    find.source = "codex";
    EXPECT_FALSE(state->codexExecChildren().discoveredChildFolds(find));
    ASSERT_EQ(landsOn(execEvent()), kExecLauncher);
    EXPECT_TRUE(state->codexExecChildren().discoveredChildFolds(find));
    find.source = "claude";
    EXPECT_FALSE(state->codexExecChildren().discoveredChildFolds(find));
    find.source = "codex";
    settings.setValue("pluginSessionMode", "separate");
    EXPECT_FALSE(state->codexExecChildren().discoveredChildFolds(find));
    settings.setValue("pluginSessionMode", "hide");
    EXPECT_TRUE(state->codexExecChildren().discoveredChildFolds(find));
    addCard(kExecChild);
    EXPECT_FALSE(state->codexExecChildren().discoveredChildFolds(find)) << "it has a card already";
}

TEST_F(CodexExecChildTest, OnlyAFoldWithoutTranscriptCountsAsEphemeral) {
    JSONValue bare = execEvent().rawJSON;
    bare.erase("transcript_path");
    ASSERT_EQ(landsOn(parseHookEvent(bare)), kExecLauncher);
    EXPECT_TRUE(state->codexExecChildren().isSeparatedEphemeral(kExecLauncher, kExecChild));
    EXPECT_FALSE(state->codexExecChildren().isSeparatedEphemeral(kExecOther, kExecChild));
    ASSERT_EQ(landsOn(execEvent()), kExecLauncher);
    ASSERT_EQ(landsOn(parseHookEvent(bare)), kExecLauncher);
    EXPECT_FALSE(state->codexExecChildren().isSeparatedEphemeral(kExecLauncher, kExecChild))
        << "once with a transcript, never again";
}

TEST_F(CodexExecChildTest, AFoldedChildsAskMovesToItsOwnCardWhenTheLauncherLeavesAndItsFoldEnds) {
    HeldConnection held;
    state->handlePermissionRequest(
        execEvent({{"hook_event_name", "PermissionRequest"}, {"tool_use_id", "t-1"}}), "conn:1",
        held.channel());
    queue.runPending();
    ASSERT_EQ(state->permissions().size(), 1u);
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(state->permissions().front().event()), kExecLauncher);
    ASSERT_TRUE(state->codexExecChildren().memos().foldedThreads.contains(kExecChild));

    // Questions answered through Codex itself are never carried.
    const auto folded = state->hostAdoptedEvent(execEvent({{"hook_event_name", "Notification"}}));
    ASSERT_TRUE(folded);
    state->questionQueue().emplace_back(*folded, QuestionPayload{}, QuestionResolution::codexCLI(), "cli:1",
                                        false);
    state->questionQueue().emplace_back(*folded, QuestionPayload{},
                                        QuestionResolution::codexAppServer([](auto) {}), "app:1", false);

    state->removeSession(kExecLauncher, StatusRemovalReason::sessionEnded);
    queue.runPending();
    for (const auto& question : state->questions())
        EXPECT_NE(PanelPromptAnswers::requestSessionId(question.event()), kExecChild) << question.promptId();
    ASSERT_EQ(state->permissions().size(), 1u);
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(state->permissions().front().event()), kExecChild);
    EXPECT_TRUE(state->cards().contains(kExecChild));
    EXPECT_FALSE(state->codexExecChildren().memos().foldedThreads.contains(kExecChild));
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at(kExecChild), kExecLauncher);
    EXPECT_TRUE(held.written->empty()) << "still waiting for the answer";
}

} // namespace
} // namespace vidav::testing
