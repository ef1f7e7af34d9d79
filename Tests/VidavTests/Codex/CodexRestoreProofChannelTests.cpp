// The proof of life of restored Codex terminal cards on its own, over a small card store: what one pass
// removes through the store and stores back as the trial, and what it asks of herdr and of the processes to
// decide.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The fixture stands for the restore's reading of the running processes, which hands over `evidence`, and
/// for herdr's witness, which says `witnessUsable` and has the rows `roster`; it counts each read.
struct LoneRestoreProof : LiveCodexEvidence, HerdrWitnessRows {
    TestClock clock{TimePoint{} + hours(5)};
    const TimePoint restoredAt = clock.now();
    test::SmallCardStore store;
    CodexLiveThreadEvidence evidence;
    CodexRestoreProofChannel::RowsBySession roster;
    bool witnessUsable = false;
    mutable int evidenceReads = 0;
    mutable int rosterJoins = 0;
    mutable int witnessAsks = 0;
    std::vector<std::string> logLines;
    ScriptedStateChores chores;
    std::unique_ptr<CodexRestoreProofChannel> channel;

    LoneRestoreProof() {
        CodexRestoreProofChannel::Links links;
        links.evidence = this;
        links.herdr = this;
        links.chores = &chores;
        chores.onLog = [this](std::string_view, std::string_view line) { logLines.emplace_back(line); };
        channel = std::make_unique<CodexRestoreProofChannel>(store, std::move(links));
    }

    std::optional<bool> herdrWitnessUsable() const override {
        ++witnessAsks;
        return witnessUsable;
    }
    RowsBySession rosterRowsBySession() const override {
        ++rosterJoins;
        return roster;
    }
    /// The cards on trial, as the channel keeps them.
    const CodexRestoreProofChannel::Trials& trials() const { return channel->trials(); }
    /// How many times the trial was told changed.
    long trialStores() const {
        return std::ranges::count(store.toldFields, AppStateField::codexTentativeRestores);
    }
    CodexLiveThreadEvidence readEvidence() const override {
        ++evidenceReads;
        return evidence;
    }

    /// A local Codex terminal card, idle since before the restore, on trial from `restoredAt`.
    SessionSnapshot& restoredCard(const std::string& key) {
        SessionSnapshot card(restoredAt - hours(3), clock.clock());
        card.source = "codex";
        card.lastActivity = restoredAt - hours(2);
        channel->setTrial(key, restoredAt);
        return store.sessions.insert_or_assign(key, std::move(card)).first->second;
    }

    void settleAt(Duration after) { channel->settle(restoredAt + after, std::nullopt); }
};

TEST(CodexRestoreProofChannel, APassJoinsTheRosterOnceAndWithdrawsTheUnprovenThroughTheStore) {
    LoneRestoreProof proof;
    proof.restoredCard("locked").providerSessionId = "thread-locked";
    proof.restoredCard("daemon-seated").codexDaemonHosted = true;
    proof.restoredCard("daemon-unseated").codexDaemonHosted = true;
    proof.restoredCard("unproven");
    proof.evidence.ownHeld = {"thread-locked", "daemon-unseated"};
    proof.evidence.resumed = {"unproven"};
    proof.roster = {{"daemon-seated", HerdrWitnessAgent{.paneID = "p-1", .agentStatus = "idle"}}};
    proof.witnessUsable = true;

    proof.settleAt(10s);
    EXPECT_EQ(proof.rosterJoins, 1) << "one join for every card of the pass";
    EXPECT_EQ(proof.evidenceReads, 1);
    EXPECT_EQ(proof.channel->witnessUsableSince(), proof.restoredAt + 10s);
    EXPECT_EQ(proof.trials(), (CodexRestoreProofChannel::Trials{{"daemon-unseated", proof.restoredAt},
                                                                {"unproven", proof.restoredAt}}));
    EXPECT_TRUE(proof.store.removals.empty());

    proof.settleAt(69s);
    EXPECT_TRUE(proof.store.removals.empty()) << "60 s from the first usable pass, not from the restore";
    proof.settleAt(70s);
    ASSERT_EQ(proof.store.removals.size(), 2u);
    EXPECT_EQ(proof.store.removals[0].key, "daemon-unseated") << "in key order";
    EXPECT_EQ(proof.store.removals[1].key, "unproven");
    for (const auto& removal : proof.store.removals)
        EXPECT_EQ(removal.reason, StatusRemovalReason::sessionEnded);
    EXPECT_TRUE(proof.trials().empty());
    EXPECT_EQ(proof.logLines,
              (std::vector<std::string>{"unproven codex restore withdrawn session=daemon-unseated waited=70s",
                                        "unproven codex restore withdrawn session=unproven waited=70s"}));
    for (const char* kept : {"locked", "daemon-seated"})
        EXPECT_TRUE(proof.store.sessions.contains(kept)) << kept;
    EXPECT_EQ(proof.rosterJoins, 3);
    EXPECT_EQ(proof.evidenceReads, 2) << "the reading at 10 s is older than the cache's half minute at 69 s";
}

TEST(CodexRestoreProofChannel, ACardGoneOrInTheUsersHandLeavesTheTrialWithoutARemovalOrAScan) {
    LoneRestoreProof proof;
    proof.settleAt(400s);
    EXPECT_EQ(proof.witnessAsks + proof.rosterJoins + proof.evidenceReads + proof.trialStores(), 0)
        << "with nobody on trial a pass asks nothing and stores nothing";

    proof.restoredCard("parked").parked = true;
    proof.restoredCard("done").manuallyDone = true;
    proof.restoredCard("busy").lastActivity = proof.restoredAt + 1s;
    proof.channel->setTrial("gone", proof.restoredAt);
    proof.restoredCard("remote").remoteHostId = "build-box";
    proof.settleAt(400s);
    EXPECT_TRUE(proof.trials().empty());
    EXPECT_EQ(proof.store.removals.size(), 1u);
    EXPECT_EQ(proof.store.removals.at(0).key, "remote") << "a remote card is never proven, so it goes";
    EXPECT_EQ(proof.evidenceReads, 0) << "only a local Codex terminal card is looked up in the processes";
    EXPECT_EQ(proof.store.writes, 0) << "the cards kept are not written";
    EXPECT_FALSE(proof.channel->witnessUsableSince());
}

} // namespace
} // namespace vidav::testing
