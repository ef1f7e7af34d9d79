// `codex exec` children on their own, over a small card store and canned process facts: what a child's event
// asks of the links as it folds onto its launcher, and what the channel forgets of a child when its process
// or its fold ends.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "HookEventParsing.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "Tests/VidavTests/AppState/CannedProcessFacts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

const std::string kLoneLauncher = "0199a0b0-0000-7000-8000-0000000000d0";
const std::string kLoneChild = "0199a0b0-0000-7000-8000-0000000000d1";

/// The fixture stands for the Claude child rules: the canned processes' facts, the orphan marks it records,
/// no card asking, the parent card a session's own key, and the folds it records.
struct LoneExecChildren : ClaudeChildRecords {
    TestClock clock{TimePoint{} + hours(7)};
    const TimePoint epoch = clock.now() - hours(1);
    CannedProcessTable canned;
    ClaudeChildLink::ProcessFacts facts = canned.facts();
    test::SmallCardStore store;
    ScriptedStateChores chores;
    std::string& mode = chores.mode;
    std::map<std::string, std::optional<std::string>> orphanMarks;
    std::vector<std::string> folds;
    std::vector<std::string> rewrites;
    std::unique_ptr<CodexExecChildChannel> channel;

    const ClaudeChildLink::ProcessFacts& processFacts() const override { return facts; }
    bool isOrphan(const std::string& key) const override {
        const auto mark = orphanMarks.find(key);
        return mark != orphanMarks.end() && mark->second;
    }
    void markOrphan(const std::string& key, const std::optional<std::string>& parent) override {
        orphanMarks[key] = parent;
    }
    bool cardIsAsking(const std::string&) const override { return false; }
    std::optional<std::string> claudeParentCard(const std::string& sessionID,
                                                const ClaudeChildLink::ProcessGeneration&) const override {
        return store.contains(sessionID) ? std::optional(sessionID) : std::nullopt;
    }
    void foldChildCard(const std::string& child, const std::string& parent,
                       const std::string& type) override {
        folds.push_back(child + " onto " + parent + " as " + type);
        store.sessions.erase(child);
    }

    LoneExecChildren() {
        CodexExecChildChannel::Links links;
        links.chores = &chores;
        // Every card stands under its provider's id here.
        chores.cards = [this](const std::string& id) -> std::optional<std::string> {
            return store.contains(id) ? std::optional(id) : std::nullopt;
        };
        links.hookProcessId = [](const HookEvent& event) -> std::optional<std::int32_t> {
            const JSONValue* pid = jsonMember(event.rawJSON, "_ppid");
            return pid && pid->is_number_integer() ? std::optional(pid->get<std::int32_t>()) : std::nullopt;
        };
        links.rolloutIsInternal = [](const std::string&) { return false; };
        links.rewriteOntoParent = [this](const HookEvent& event, const std::string& parent,
                                         const std::string& child, const std::string& type,
                                         bool hide) -> std::optional<HookEvent> {
            rewrites.push_back(child + " onto " + parent + " as " + type + (hide ? " hidden" : ""));
            HookEvent rewritten = event;
            rewritten.sessionId = parent;
            return rewritten;
        };
        channel = std::make_unique<CodexExecChildChannel>(store, std::move(links));
        channel->bind(*this);

        // A terminal Codex session (600) runs `codex exec` (620) whose environment names its thread.
        canned.processes[600] = {1, epoch, {"/usr/local/bin/codex"}, {}};
        canned.processes[620] = {
            600, epoch + 1s, {"/n/vendor/bin/codex", "exec", "go"}, {{"CODEX_THREAD_ID", kLoneLauncher}}};
        SessionSnapshot launcher(epoch, clock.clock());
        launcher.source = "codex";
        launcher.codexTerminalHook = true;
        launcher.codexDaemonHosted = false;
        store.sessions.emplace(kLoneLauncher, std::move(launcher));
    }

    void claudeFamily() {
        canned.processes[400] = {1, epoch, {"claude"}, {}};
        canned.processes[510] = {400, epoch + 1s, {"bash", "-c", "codex exec go"}, {}};
        canned.processes[520] = {510,
                                 epoch + 1s,
                                 {"/n/vendor/bin/codex", "exec", "go"},
                                 {{"CLAUDE_CODE_CHILD_SESSION", "1"},
                                  {"CLAUDE_CODE_SESSION_ID", "S-parent"},
                                  {"CLAUDE_PID", "400"}}};
        SessionSnapshot parent(epoch, clock.clock());
        parent.source = "claude";
        store.sessions.emplace("S-parent", std::move(parent));
    }

    HookEvent childEvent(std::int32_t pid = 620) const {
        return parseHookEvent(JSONValue{{"hook_event_name", "PreToolUse"},
                                        {"session_id", kLoneChild},
                                        {"tool_name", "Bash"},
                                        {"_source", "codex"},
                                        {"transcript_path", "/nowhere/rollout-" + kLoneChild + ".jsonl"},
                                        {"_ppid", pid}});
    }
};

TEST(CodexExecChildChannel, AChildLandsOnItsLauncherAndItsOwnCardFoldsOnlyOntoAClaudeParent) {
    LoneExecChildren lone;
    SessionSnapshot own(lone.epoch, lone.clock.clock());
    own.source = "codex";
    lone.store.sessions.emplace(kLoneChild, std::move(own));

    EXPECT_EQ(lone.channel->foldedEvent(lone.childEvent()), std::nullopt)
        << "a Codex launcher takes only a child without a card of its own";
    EXPECT_TRUE(lone.rewrites.empty());

    // A Claude session (400) runs `codex exec` (520) from its Bash tool: the child's own card folds there.
    lone.claudeFamily();
    lone.orphanMarks[kLoneChild] = "an earlier parent";
    const auto ontoClaude = lone.channel->foldedEvent(lone.childEvent(520));
    ASSERT_TRUE(ontoClaude);
    EXPECT_EQ(ontoClaude->sessionId, "S-parent");
    EXPECT_EQ(lone.folds, std::vector<std::string>{kLoneChild + " onto S-parent as codex exec"});
    EXPECT_EQ(lone.orphanMarks.at(kLoneChild), std::nullopt) << "no longer an orphan";

    // Without a card, the child of the terminal Codex session lands on its launcher, hidden in "hide".
    lone.mode = "hide";
    const auto ontoCodex = lone.channel->foldedEvent(lone.childEvent());
    ASSERT_TRUE(ontoCodex);
    EXPECT_EQ(ontoCodex->sessionId, kLoneLauncher);
    EXPECT_EQ(lone.rewrites,
              (std::vector<std::string>{kLoneChild + " onto S-parent as codex exec",
                                        kLoneChild + " onto " + kLoneLauncher + " as codex exec hidden"}));
    EXPECT_EQ(lone.channel->memos().foldedThreads.at(kLoneChild),
              (CodexExecFold{kLoneLauncher, false, {620, lone.epoch + 1s}}));
    const int environmentReads = lone.canned.environmentReads;
    ASSERT_TRUE(lone.channel->foldedEvent(lone.childEvent()));
    EXPECT_EQ(lone.canned.environmentReads, environmentReads) << "the child process is read once";
    EXPECT_EQ(lone.store.writes, 0) << "the channel writes no card itself";
}

TEST(CodexExecChildChannel, AnEndedFoldAndAGoneProcessAreForgotten) {
    LoneExecChildren lone;
    ASSERT_TRUE(lone.channel->foldedEvent(lone.childEvent()));
    DiscoveredSession find;
    find.sessionId = kLoneChild;
    find.source = "codex";
    ASSERT_TRUE(lone.channel->discoveredChildFolds(find));

    lone.channel->forgetFold(kLoneChild);
    EXPECT_FALSE(lone.channel->discoveredChildFolds(find)) << "the child shows as a card of its own again";
    EXPECT_FALSE(lone.channel->isSeparatedEphemeral(kLoneLauncher, kLoneChild));

    // The child links of a gone process and of a reused pid go; the living one stays.
    auto& childLinks = lone.channel->memos().childLinks;
    ASSERT_TRUE(childLinks.contains(620));
    lone.canned.processes[700] = {1, lone.epoch, {"sleep"}, {}};
    childLinks[700] = {{700, lone.epoch - 1s}, std::nullopt};
    childLinks[800] = {{800, lone.epoch}, std::nullopt};
    lone.channel->pruneChildLinks();
    EXPECT_EQ(childLinks.size(), 1u);
    EXPECT_TRUE(childLinks.contains(620));

    // Its process gone, a later event of the child finds no launcher and folds nothing.
    lone.canned.processes.erase(620);
    EXPECT_EQ(lone.channel->foldedEvent(lone.childEvent()), std::nullopt);
    EXPECT_FALSE(lone.channel->memos().launchers.contains(620));
    EXPECT_FALSE(lone.channel->memos().childLinks.contains(620));
}

} // namespace
} // namespace vidav::testing
