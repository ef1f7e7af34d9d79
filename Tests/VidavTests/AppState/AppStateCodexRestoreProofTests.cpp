// Restored Codex terminal cards on trial over a real AppState: what proves them live, when the unproven go,
// the evidence kept for half a minute, and the evidence itself read from real processes holding real lock
// files.
#include "AppStateTestSupport.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"

#include "AgentStandIn.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Rows = std::map<std::string, HerdrWitnessAgent>;

struct CodexTrial {
    AppStateFixture app;
    CodexLiveThreadEvidence evidence;
    int evidenceReads = 0;
    TimePoint restoredAt = app.clock.now();

    CodexTrial() {
        app.state->restoreChannel().setReaders(
            [this] {
                ++evidenceReads;
                return evidence;
            },
            {});
    }

    AppState& state() { return *app.state; }

    /// A local Codex terminal card, idle since before the restore, on trial from `restoredAt`.
    SessionSnapshot& restoredCard(const std::string& key) {
        SessionSnapshot& card = app.addCard(key, AgentActivity::idle);
        card.source = "codex";
        card.cwd = "/home/dev/" + key;
        card.lastActivity = restoredAt - 2h;
        state().codexRestoreProof().setTrial(key, restoredAt);
        return card;
    }

    /// One settling pass `after` the restore.
    void settleAt(Duration after, const std::optional<Rows>& rows = Rows{}) {
        app.clock.set(restoredAt + after);
        state().codexRestoreProof().settle(app.clock.now(), rows);
    }

    bool onTrial(const std::string& key) { return state().codexRestoreProof().trials().contains(key); }
    bool present(const std::string& key) { return state().cards().contains(key); }

    std::vector<std::string> withdrawals() const {
        std::vector<std::string> lines;
        for (const std::string& line : app.logLines)
            if (line.find("unproven codex restore withdrawn") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST(CodexRestoreTrial, AnUnprovenCardGoesAtThreeHundredSecondsWithTheWaitLogged) {
    CodexTrial trial;
    trial.restoredCard("thread-a");
    trial.evidence.resumed = {"thread-a"};
    trial.evidence.daemonHeld = {"thread-a"};

    trial.settleAt(299s);
    EXPECT_TRUE(trial.onTrial("thread-a")) << "resumed or held by the daemon proves nothing";
    EXPECT_TRUE(trial.present("thread-a"));
    EXPECT_EQ(trial.withdrawals(), std::vector<std::string>{});

    trial.settleAt(300s + 900ms);
    EXPECT_FALSE(trial.onTrial("thread-a"));
    EXPECT_FALSE(trial.present("thread-a"));
    EXPECT_EQ(
        trial.withdrawals(),
        std::vector<std::string>{"AppState: unproven codex restore withdrawn session=thread-a waited=300s"})
        << "whole seconds, the fraction dropped";
    EXPECT_NE(std::ranges::find(trial.app.processes->calls, "stop thread-a"),
              trial.app.processes->calls.end())
        << "removed through the driver, which lets the card's watch go";
    EXPECT_EQ(trial.evidenceReads, 1) << "the second pass reuses the first reading";
}

TEST(CodexRestoreTrial, AHeldLockOrActivityOrTheUsersHandEndsTheTrialAndKeepsTheCard) {
    CodexTrial trial;
    trial.evidence.ownHeld = {"thread-held"};
    trial.restoredCard("card-held").providerSessionId = "thread-held";
    trial.restoredCard("active");
    trial.restoredCard("parked");
    trial.restoredCard("archived");
    trial.restoredCard("done");
    trial.restoredCard("gone");
    trial.restoredCard("unproven");
    trial.state().updateSessions([&](SessionMap& cards) {
        cards.at("active").lastActivity = trial.restoredAt + 1s;
        cards.at("parked").parked = true;
        cards.at("archived").archived = true;
        cards.at("done").manuallyDone = true;
        cards.erase("gone");
    });

    trial.settleAt(3s);
    EXPECT_EQ(trial.state().codexRestoreProof().trials(),
              (std::map<std::string, TimePoint>{{"unproven", trial.restoredAt}}));
    for (const char* key : {"card-held", "active", "parked", "archived", "done"})
        EXPECT_TRUE(trial.present(key)) << key;

    trial.settleAt(400s);
    for (const char* key : {"card-held", "active", "parked", "archived", "done"})
        EXPECT_TRUE(trial.present(key)) << key << ": off trial, never withdrawn";
    EXPECT_FALSE(trial.present("unproven"));
    EXPECT_EQ(trial.withdrawals().size(), 1u);
}

TEST(CodexRestoreTrial, OnceTheWitnessIsUsableAnUnprovenCardHasSixtySecondsFromThatPass) {
    CodexTrial trial;
    trial.restoredCard("thread-a");
    trial.settleAt(3s);
    EXPECT_EQ(trial.state().codexRestoreProof().witnessUsableSince(), std::nullopt);

    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Usable{true});
    trial.settleAt(200s);
    EXPECT_EQ(trial.state().codexRestoreProof().witnessUsableSince(), trial.restoredAt + 200s);
    trial.settleAt(259s);
    EXPECT_TRUE(trial.present("thread-a"));

    // The witness lapses: its first usable pass still counts.
    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Usable{false});
    trial.settleAt(260s);
    EXPECT_FALSE(trial.present("thread-a")) << "not at 300 s";
    EXPECT_EQ(
        trial.withdrawals(),
        std::vector<std::string>{"AppState: unproven codex restore withdrawn session=thread-a waited=260s"});
    EXPECT_EQ(trial.state().codexRestoreProof().witnessUsableSince(), trial.restoredAt + 200s)
        << "never cleared";
}

TEST(CodexRestoreTrial, AWitnessUsableAtTheFirstPassCountsFromThatPass) {
    CodexTrial trial;
    trial.restoredCard("early");
    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Usable{true});
    trial.settleAt(10s);
    EXPECT_EQ(trial.state().codexRestoreProof().witnessUsableSince(), trial.restoredAt + 10s);

    // A card restored after the witness time counts from its own restore.
    trial.restoredAt += 30s;
    trial.restoredCard("late");
    trial.settleAt(39s);
    EXPECT_TRUE(trial.present("early"));
    trial.settleAt(40s);
    EXPECT_FALSE(trial.present("early")) << "60 s after the pass at 10 s";
    EXPECT_TRUE(trial.present("late"));
    trial.settleAt(59s);
    EXPECT_TRUE(trial.present("late"));
    trial.settleAt(60s);
    EXPECT_FALSE(trial.present("late"));
}

TEST(CodexRestoreTrial, ADaemonHostedCardIsProvenOnlyByARosterRowWhileTheWitnessIsUsable) {
    CodexTrial trial;
    for (const char* key : {"daemon-a", "daemon-b"})
        trial.restoredCard(key).codexDaemonHosted = true;
    trial.evidence.ownHeld = {"daemon-a", "daemon-b"};
    const Rows rows{{"daemon-a", HerdrWitnessAgent{.paneID = "p-1", .agentStatus = "idle"}}};

    trial.settleAt(3s, rows);
    EXPECT_TRUE(trial.onTrial("daemon-a")) << "the witness is not usable";
    EXPECT_TRUE(trial.onTrial("daemon-b")) << "a lock is no proof for a card the daemon hosts";
    EXPECT_EQ(trial.evidenceReads, 0) << "its processes are never asked";

    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Usable{true});
    trial.settleAt(6s, rows);
    EXPECT_FALSE(trial.onTrial("daemon-a"));
    EXPECT_TRUE(trial.onTrial("daemon-b"));
    EXPECT_TRUE(trial.state().codexRestoreProof().provenLive("daemon-a", rows, trial.app.clock.now()));

    trial.settleAt(66s, rows);
    EXPECT_TRUE(trial.present("daemon-a"));
    EXPECT_FALSE(trial.present("daemon-b"));
}

TEST(CodexRestoreTrial, ADaemonHostedCardSeatedByTheWitnessRosterIsProvenWithoutGivenRows) {
    CodexTrial trial;
    SessionSnapshot& card = trial.restoredCard("daemon-a");
    card.codexDaemonHosted = true;
    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Usable{true});
    // herdr sees Codex in a pane of the card's folder but cannot name its session: the seat proves it.
    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Roster{{HerdrWitnessAgent{
        .paneID = "p-9", .agentStatus = "idle", .agent = "codex", .cwd = "/home/dev/daemon-a"}}});
    trial.app.queue.runPending();

    trial.settleAt(3s, std::nullopt);
    EXPECT_FALSE(trial.onTrial("daemon-a"));
    EXPECT_TRUE(trial.present("daemon-a"));
}

TEST(CodexRestoreTrial, WithNoCardOnTrialAPassDoesNothing) {
    CodexTrial trial;
    trial.app.addCard("other", AgentActivity::idle).source = "codex";
    trial.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Usable{true});
    trial.settleAt(3s, std::nullopt);
    EXPECT_EQ(trial.state().codexRestoreProof().witnessUsableSince(), std::nullopt);
    EXPECT_EQ(trial.evidenceReads, 0);
    EXPECT_TRUE(trial.present("other"));
}

TEST(CodexRestoreTrial, ProofIsForLocalCodexTerminalCardsOnly) {
    CodexTrial trial;
    trial.evidence.ownHeld = {"claude-card", "codexapp:thread", "thread-x"};
    trial.app.addCard("claude-card", AgentActivity::idle).source = "claude";
    trial.app.addCard("codexapp:thread", AgentActivity::idle).source = "codex";
    SessionSnapshot& terminal = trial.app.addCard("card", AgentActivity::idle);
    terminal.source = "codex";
    terminal.providerSessionId = "thread-x";
    const TimePoint now = trial.app.clock.now();
    EXPECT_FALSE(trial.state().codexRestoreProof().provenLive("claude-card", Rows{}, now));
    EXPECT_FALSE(trial.state().codexRestoreProof().provenLive("codexapp:thread", Rows{}, now));
    EXPECT_FALSE(trial.state().codexRestoreProof().provenLive("nobody", Rows{}, now));
    EXPECT_TRUE(trial.state().codexRestoreProof().provenLive("card", Rows{}, now))
        << "by its provider's thread, not its key";
}

TEST(CodexRestoreTrial, EvidenceIsReusedForUnderThirtySecondsAndNeverFromTheFuture) {
    CodexTrial trial;
    const TimePoint start = trial.app.clock.now();
    trial.evidence.ownHeld = {"first"};
    EXPECT_TRUE(trial.state().codexRestoreProof().evidence(start).provesLive("first"));
    trial.evidence.ownHeld = {"second"};

    struct Case {
        Duration at;
        int reads;
        const char* proven;
    };
    for (const Case& step : {Case{29s, 1, "first"}, Case{29s + 999ms, 1, "first"}, Case{30s, 2, "second"},
                             Case{45s, 2, "second"}}) {
        SCOPED_TRACE(step.at.count());
        EXPECT_TRUE(trial.state().codexRestoreProof().evidence(start + step.at).provesLive(step.proven));
        EXPECT_EQ(trial.evidenceReads, step.reads);
    }
    // The clock went back: a reading dated after now is read again.
    trial.evidence.ownHeld = {"third"};
    EXPECT_TRUE(trial.state().codexRestoreProof().evidence(start + 10s).provesLive("third"));
    EXPECT_EQ(trial.evidenceReads, 3);
}

TEST(CodexRestoreTrial, ARestoredCardOnTrialIsWithdrawnByTheSweep) {
    TemporaryDirectory folder{"vidav-codex-trial"};
    SessionPersistence::setDefaultDirectoryOverride(folder.path());
    {
        CodexTrial trial;
        trial.evidence.resumed = {"019b2f1e-0000-7000-8000-00000000a001"};
        PersistedSession saved;
        saved.sessionId = "019b2f1e-0000-7000-8000-00000000a001";
        saved.source = "codex";
        saved.cwd = "/home/dev/app";
        saved.termApp = "kitty";
        saved.startTime = trial.restoredAt - 3h;
        saved.lastActivity = trial.restoredAt - 2h;
        trial.state().restoreChannel().restore({saved});
        ASSERT_TRUE(trial.onTrial(saved.sessionId));

        for (Duration after = 3s; after < 300s; after += 3s) {
            trial.app.clock.set(trial.restoredAt + after);
            trial.state().cleanupIdleSessions();
        }
        EXPECT_TRUE(trial.present(saved.sessionId));
        trial.app.clock.set(trial.restoredAt + 300s);
        trial.state().cleanupIdleSessions();
        EXPECT_FALSE(trial.present(saved.sessionId));
        EXPECT_EQ(trial.withdrawals().size(), 1u);
        EXPECT_LE(trial.evidenceReads, 11) << "at most one reading per 30 s, besides the restore's own";
    }
    SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
}

// ---- Evidence from real processes ----

/// A folder of Codex writer locks and copies of the helper under the names Codex runs by.
struct LockFolder {
    TemporaryDirectory root{"vidav-codex-locks"};
    fs::path locks = root.path() / "s" / "thread-writer-locks";

    LockFolder() { fs::create_directories(locks); }

    std::string lock(const std::string& thread) const {
        const fs::path path = locks / (thread + ".lock");
        writeFile(path, "");
        return path.string();
    }
    std::string program(const std::string& relative) const { return (root.path() / relative).string(); }
};

TEST(CodexLiveEvidence, ProcessesAreSortedByWhatTheyHoldAndRun) {
    LockFolder folder;
    const std::string daemonThread = "019b2f1e-0000-7000-8000-00000000e001";
    const std::string ownThread = "019b2f1e-0000-7000-8000-00000000e002";
    const std::string resumedThread = "019B2F1E-0000-7000-8000-00000000E003";
    const std::string packageThread = "019b2f1e-0000-7000-8000-00000000e004";
    const std::string otherNameThread = "019b2f1e-0000-7000-8000-00000000e005";
    AgentStandIn daemon(paths::agentStandIn,
                        {"app-server", "--managed-daemon", "--", "files", folder.lock(daemonThread)},
                        folder.program("daemon/codex"));
    AgentStandIn own(paths::agentStandIn, {"--", "files", folder.lock(ownThread)},
                     folder.program("own/codex"));
    AgentStandIn resumed(paths::agentStandIn, {"resume", resumedThread, "--", "wait"},
                         folder.program("resumed/codex"));
    // The daemon's package makes a daemon of any program in it.
    AgentStandIn package(paths::agentStandIn, {"--", "files", folder.lock(packageThread)},
                         folder.program("packages/app-server-daemon/bin/server"));
    // Only a program named exactly "codex" is Codex.
    AgentStandIn other(paths::agentStandIn,
                       {"resume", otherNameThread, "--", "files", folder.lock(otherNameThread)},
                       folder.program("other/codex-helper"));

    const CodexLiveThreadEvidence evidence = CodexRestoreProofChannel::scanProcesses();
    // Other tests' Codex stand-ins may run meanwhile: only this test's threads are looked at.
    const auto mine = [&](const std::set<std::string>& threads) {
        std::set<std::string> found;
        for (const std::string& thread :
             {daemonThread, ownThread, resumedThread, packageThread, otherNameThread})
            if (threads.contains(thread))
                found.insert(thread);
        return found;
    };
    EXPECT_EQ(mine(evidence.daemonHeld), (std::set<std::string>{daemonThread, packageThread}));
    EXPECT_EQ(mine(evidence.ownHeld), std::set<std::string>{ownThread});
    EXPECT_EQ(mine(evidence.resumed), std::set<std::string>{resumedThread}) << "as written, its case kept";
    EXPECT_TRUE(evidence.provesLive(ownThread));
    EXPECT_FALSE(evidence.provesLive(resumedThread)) << "a resume alone only warrants a trial";
    EXPECT_TRUE(evidence.warrantsTrial(resumedThread));
    EXPECT_FALSE(evidence.provesLive(daemonThread));
    EXPECT_TRUE(evidence.warrantsTrial(daemonThread));
}

TEST(CodexLiveEvidence, TheApplicationsOwnAppServerChildrenAreNotLookedAt) {
    LockFolder folder;
    const std::string thread = "019b2f1e-0000-7000-8000-00000000f001";
    AgentStandIn child(paths::agentStandIn, {"app-server", "--", "files", folder.lock(thread)},
                       folder.program("bin/codex"));
    CodexAppServerChildren::add(child.pid());
    const CodexLiveThreadEvidence hidden = CodexRestoreProofChannel::scanProcesses();
    CodexAppServerChildren::remove(child.pid());
    EXPECT_FALSE(hidden.ownHeld.contains(thread));
    EXPECT_TRUE(CodexRestoreProofChannel::scanProcesses().ownHeld.contains(thread))
        << "once it is no child of ours";
}

TEST(CodexLiveEvidence, ACodexHoldingTheThreadsLockProvesItsRestoredCard) {
    LockFolder folder;
    const std::string thread = "019b2f1e-0000-7000-8000-00000000f101";
    AppStateFixture app;
    SessionSnapshot& card = app.addCard(thread, AgentActivity::idle);
    card.source = "codex";
    card.lastActivity = app.clock.now() - 2h;
    app.state->codexRestoreProof().setTrial(thread, app.clock.now());

    auto codex = std::make_unique<AgentStandIn>(
        paths::agentStandIn, std::vector<std::string>{"resume", thread, "--", "files", folder.lock(thread)},
        folder.program("codex"));
    EXPECT_TRUE(app.state->codexRestoreProof().provenLive(thread, Rows{}, app.clock.now()));
    app.state->codexRestoreProof().settle(app.clock.now(), Rows{});
    EXPECT_TRUE(app.state->codexRestoreProof().trials().empty());
    EXPECT_TRUE(app.state->cards().contains(thread));

    // Ended, and read again half a minute later: nothing proves the card any more.
    codex.reset();
    app.clock.advance(30s);
    EXPECT_FALSE(app.state->codexRestoreProof().provenLive(thread, Rows{}, app.clock.now()));
}

} // namespace
} // namespace vidav::testing
