// The census channel and its carriers over a small card store, with the real status engine and canned
// readers of the kernel: one list joins the cards (census-only cards made in one write each, hook cards
// given only a name and an identity), what a failed or partial read leaves of the census's own claims, and
// which card a session shared by several cards lives on.
#include "Tests/Common/ScriptedPanelSurface.h"
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/ClaudeCensus/CensusChildFolds.h"
#include "Vidav/ClaudeCensus/CensusHeadlessRuns.h"
#include "Vidav/ClaudeCensus/ClaudeCensusCarriers.h"
#include "Vidav/ClaudeCensus/ClaudeCensusChannel.h"

#include "ClaudeCensusRows.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
using Activity = ClaudeAgentList::Activity;
using Failure = ClaudeAgentListProbeFailure;
using Record = ClaudeAgentList::Record;
using Snapshot = ClaudeAgentList::Snapshot;

const TimePoint censusStart = TimePoint{} + std::chrono::hours(24 * 365 * 55);

Record listed(const std::string& sessionID, Activity activity,
              std::optional<std::int32_t> pid = std::nullopt) {
    return listedSession(sessionID, activity, pid, censusStart);
}

/// The fixture stands for the headless channel too, which recognises `printRuns` and records what it is told
/// to forget, for the child rules, which fold nothing and record the orphan marks and finished passes, and
/// for herdr's roster, which shows no rows.
struct ClaudeCensusChannelTest : ::testing::Test,
                                 CensusHeadlessRuns,
                                 CensusChildFolds,
                                 HerdrRosterRows,
                                 AgentSwitches {
    TestClock clock{censusStart};
    test::SmallCardStore store;
    StatusEngine engine{clock.clock(), StatusConstants::standard};
    ManualMainQueue queue;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ClaudeChildStores children;
    std::vector<ClaudeChildFoldPass> finishedPasses;
    std::vector<std::pair<std::string, std::optional<std::string>>> orphanMarks;
    std::vector<std::string> logLines;
    ScriptedStateChores chores;
    /// The panel rests collapsed.
    ScriptedPanelSurface surface;
    int integrations = 0;
    /// The print runs the headless channel recognises, by pid, with their starts.
    std::map<std::int32_t, TimePoint> printRuns;
    std::vector<std::pair<std::string, std::set<std::string>>> forgottenRuns;
    /// The census's own profile: the one in force, as the channel lists it first.
    std::string profile;
    std::unique_ptr<ClaudeCensusChannel> channel;

    std::optional<ProcessIdentity> headlessRun(const Record& record, const std::string&,
                                               const std::string&) override {
        const auto run = printRuns.find(record.pid.value_or(0));
        if (run == printRuns.end())
            return std::nullopt;
        return ProcessIdentity{run->first, run->second};
    }
    void forgetUnlisted(const std::string& listedProfile, const std::set<std::string>& listed) override {
        forgottenRuns.emplace_back(listedProfile, listed);
    }
    const ClaudeChildStores& stores() const override { return children; }
    bool agentEnabled(std::string_view) const override { return true; }
    const std::vector<HerdrWitnessAgent>& herdrRoster() const override { return noRows; }
    std::vector<HerdrWitnessAgent> orderedRosterRows() const override { return {}; }
    std::map<std::string, HerdrWitnessAgent> rosterRowsBySession() const override { return {}; }
    std::vector<HerdrWitnessAgent> noRows;
    Registry passRegistry(const Snapshot&, const std::string&) const override { return Registry(); }
    std::set<std::int32_t> unclaimedSparePids(const Snapshot&, const std::string&,
                                              const Registry&) const override {
        return {};
    }
    ClaudeParkedJobVerdict parkedJobVerdict(const Record&, const std::string&,
                                            const std::vector<std::string>&, ClaudeChildFoldPass&) override {
        return ClaudeParkedJobVerdict::unlinked();
    }
    void markOrphan(const std::string& key, const std::optional<std::string>& parent) override {
        orphanMarks.emplace_back(key, parent);
    }
    void finishFoldPass(const ClaudeChildFoldPass& pass, TimePoint) override {
        finishedPasses.push_back(pass);
    }
    void withdrawFolds(const std::optional<std::string>&) override {}

    void SetUp() override {
        ClaudeCensusChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &queue;
        links.alive = alive;
        links.engine = &engine;
        links.now = [this] { return clock.now(); };
        links.switches = this;
        links.surface = &surface;
        links.chores = &chores;
        chores.onLog = [this](std::string_view, std::string_view line) { logLines.emplace_back(line); };
        links.headless = this;
        links.children = this;
        links.integrated = [this] { ++integrations; };
        channel = std::make_unique<ClaudeCensusChannel>(store, std::move(links));
        channel->bind(*this);
        // Only pid 4242 runs, started a minute before the rows say; it has a terminal and no desktop host.
        channel->setReaders(
            [](const ClaudeAgentList::Identity& identity) -> std::optional<ClaudeAgentList::TerminalWitness> {
                if (identity.pid != 4242)
                    return std::nullopt;
                return ClaudeAgentList::TerminalWitness{4242, std::nullopt, "/dev/pts/7", {}};
            },
            [](const ClaudeAgentList::Identity&) { return std::nullopt; },
            [](std::int32_t pid) -> std::optional<ProcessIdentity> {
                if (pid != 4242)
                    return std::nullopt;
                return ProcessIdentity{pid, censusStart - 11min};
            });
        profile = channel->profiles(ClaudeConfigPaths::configDir()).front();
    }

    std::string keyOf(const Record& record) const { return *record.identity(profile); }
    const SessionSnapshot* card(const std::string& key) const { return store.card(key); }
    SessionSnapshot& hookCard(const std::string& key, AgentActivity status) {
        SessionSnapshot made(censusStart - 1h, clock.clock());
        made.source = "claude";
        made.status = status;
        made.claudeStore = profile;
        return store.sessions.insert_or_assign(key, std::move(made)).first->second;
    }
    std::vector<std::string> statusInputKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, input] : store.statusInputs) {
            EXPECT_EQ(input, StatusInput::claudeAgentListObserved(Activity::unknown));
            keys.push_back(key);
        }
        return keys;
    }
};

TEST_F(ClaudeCensusChannelTest, AListMakesCensusOnlyCardsAndGivesAHookCardOnlyItsNameAndIdentity) {
    hookCard("S-hooked", AgentActivity::working);
    const Record waiting = listed("S-1", Activity::waiting, 4242);
    const Record hooked = listed("S-hooked", Activity::idle, 5151);

    channel->integrate(Snapshot{{waiting, hooked}, true}, profile, clock.now());

    const SessionSnapshot* made = card(keyOf(waiting));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->claudeAgentListOnly);
    EXPECT_EQ(made->source, "claude");
    EXPECT_EQ(made->cwd, "/work/S-1");
    EXPECT_EQ(made->providerSessionId, "S-1");
    EXPECT_EQ(made->claudeAgentListName, "task S-1");
    EXPECT_EQ(made->startTime, waiting.startedAt);
    EXPECT_EQ(made->claudeAgentListCheckedAt, clock.now());
    EXPECT_EQ(made->status, AgentActivity::needsInput) << "the engine moves a census-only card";
    ASSERT_TRUE(made->claudeAgentListIdentity);
    EXPECT_EQ(made->claudeAgentListIdentity->profile, profile);
    EXPECT_EQ(made->claudeAgentListIdentity->pid, 4242);
    ASSERT_TRUE(made->claudeAgentListTerminal) << "its running process was asked for its terminal";
    EXPECT_EQ(made->claudeAgentListTerminal->tty, "/dev/pts/7");

    const SessionSnapshot& kept = *card("S-hooked");
    EXPECT_FALSE(kept.claudeAgentListOnly);
    EXPECT_EQ(kept.status, AgentActivity::working) << "the hooks' status stands";
    EXPECT_EQ(kept.claudeAgentListName, "task S-hooked");
    ASSERT_TRUE(kept.claudeAgentListIdentity);
    EXPECT_EQ(kept.claudeAgentListIdentity->sessionID, "S-hooked");
    EXPECT_FALSE(kept.claudeAgentListTerminal) << "only census-only cards take a terminal witness";

    EXPECT_EQ(store.sessions.size(), 2u);
    EXPECT_EQ(store.writes, 2) << "one write per listed card";
    EXPECT_TRUE(store.removals.empty());
    EXPECT_TRUE(store.statusInputs.empty()) << "both cards were confirmed";
    // Only the running process is kept as the session's, and the fold pass saw both sessions.
    EXPECT_EQ(channel->state().censusProcesses.at(profile),
              (std::map<std::string, std::set<std::int32_t>>{{"S-1", {4242}}}));
    ASSERT_EQ(finishedPasses.size(), 1u);
    EXPECT_EQ(finishedPasses[0].profile, profile);
    EXPECT_EQ(finishedPasses[0].censusSessionIDs, (std::set<std::string>{"S-1", "S-hooked"}));
    EXPECT_EQ(integrations, 1);

    // The disagreement with the hooks is logged once per kind, however often the list repeats it.
    channel->integrate(Snapshot{{waiting, hooked}, true}, profile, clock.now());
    EXPECT_EQ(std::ranges::count(logLines,
                                 "Native census disagrees with live session evidence (working:idle); "
                                 "keeping live evidence"),
              1);
}

TEST_F(ClaudeCensusChannelTest, APartialListWithdrawsWhatItDidNotConfirmAndOnlyACompleteOneSweeps) {
    const Record first = listed("S-1", Activity::working);
    const Record second = listed("S-2", Activity::waiting);
    channel->integrate(Snapshot{{first, second}, true}, profile, clock.now());
    ASSERT_EQ(card(keyOf(second))->status, AgentActivity::needsInput);
    SessionSnapshot& elsewhere = store.sessions.at(keyOf(first));
    const std::string otherKey = "census-of-another-profile";
    store.sessions.insert_or_assign(otherKey, elsewhere).first->second.claudeAgentListIdentity->profile =
        "/another/profile";
    store.statusInputs.clear();

    channel->integrate(Snapshot{{first}, false}, profile, clock.now());
    ASSERT_NE(card(keyOf(second)), nullptr) << "an incomplete list sweeps nothing";
    EXPECT_EQ(card(keyOf(second))->claudeAgentListActivity, Activity::unknown);
    EXPECT_EQ(statusInputKeys(), std::vector<std::string>{keyOf(second)})
        << "only the unconfirmed card of this profile is told";
    EXPECT_EQ(card(otherKey)->claudeAgentListActivity, Activity::working);

    store.statusInputs.clear();
    channel->integrate(Snapshot{{first}, true}, profile, clock.now());
    EXPECT_EQ(card(keyOf(second)), nullptr);
    ASSERT_EQ(store.removals.size(), 1u);
    EXPECT_EQ(store.removals[0].key, keyOf(second));
    EXPECT_EQ(store.removals[0].reason, StatusRemovalReason::cardWithdrawn);
    EXPECT_NE(card(otherKey), nullptr) << "another profile's census cards are not this list's to sweep";
    EXPECT_NE(card(keyOf(first)), nullptr);
}

TEST_F(ClaudeCensusChannelTest, AFailedReadWithdrawsTheProfilesCensusClaimsAndBacksOff) {
    struct Case {
        const char* name;
        Failure failure;
        bool withdraws;
        std::optional<Duration> retryIn;
    };
    const std::vector<Case> cases = {
        {"time-out", Failure::timeout, true, 120s},
        {"busy", Failure::busy, true, 3s},
        {"unavailable", Failure::unavailable, true, 900s},
        {"cancelled", Failure::cancelled, false, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        channel.reset();
        store.sessions.clear();
        children = {};
        SetUp();
        channel->setActive(true);
        const Record waiting = listed("S-1", Activity::waiting);
        channel->integrate(Snapshot{{waiting}, true}, profile, clock.now());
        hookCard("S-hooked", AgentActivity::needsInput);
        children.foldedChildren["child"] = ClaudeChildFoldPass::Fold{profile, "S-hooked", false};
        finishedPasses.clear();
        store.statusInputs.clear();

        channel->accept(std::unexpected(each.failure), profile, channel->state().generation);

        const SessionSnapshot& made = *card(keyOf(waiting));
        EXPECT_EQ(made.claudeAgentListActivity, each.withdraws ? Activity::unknown : Activity::waiting);
        EXPECT_EQ(statusInputKeys(),
                  each.withdraws ? std::vector<std::string>{keyOf(waiting)} : std::vector<std::string>{});
        EXPECT_EQ(card("S-hooked")->status, AgentActivity::needsInput) << "a hook card keeps its ask";
        EXPECT_TRUE(store.removals.empty()) << "a failed read removes no card";
        ASSERT_EQ(finishedPasses.size(), each.withdraws ? 1u : 0u) << "the profile's folds end with it";
        if (each.withdraws) {
            EXPECT_TRUE(finishedPasses[0].registry == std::nullopt && finishedPasses[0].profile == profile);
        }
        const auto& retry = channel->state().retryAfter;
        if (each.retryIn) {
            EXPECT_EQ(retry.at(profile) - clock.now(), *each.retryIn);
        } else {
            EXPECT_FALSE(retry.contains(profile));
        }
    }
}

TEST_F(ClaudeCensusChannelTest, AResultOfAnotherGenerationOrAStoppedCensusChangesNothing) {
    channel->setActive(true);
    const Record waiting = listed("S-1", Activity::waiting);
    const std::uint64_t generation = channel->state().generation;

    channel->accept(Snapshot{{waiting}, true}, profile, generation + 1);
    channel->stop();
    channel->accept(Snapshot{{waiting}, true}, profile, channel->state().generation);
    EXPECT_TRUE(store.sessions.empty());
    EXPECT_EQ(integrations, 0);
    EXPECT_TRUE(channel->state().lastRead.empty());

    channel->setActive(true);
    channel->accept(Snapshot{{waiting}, true}, profile, channel->state().generation);
    EXPECT_NE(card(keyOf(waiting)), nullptr);
    EXPECT_EQ(channel->state().lastRead.at(profile), clock.now());
}

TEST_F(ClaudeCensusChannelTest, APrintRunIsNoSessionItsOwnCensusCardGoesAndACardOfAnEarlierProcessStays) {
    const Record run = listed("S-print", Activity::working, 9090);
    const Record reused = listed("S-reused", Activity::working, 9292);
    channel->integrate(Snapshot{{run, reused}, true}, profile, clock.now());
    hookCard("S-hooked", AgentActivity::working);
    const Record hooked = listed("S-hooked", Activity::working, 9191);
    // 9090 and 9191 run since before the rows say; 9292 started after its card's process, so took its pid.
    printRuns = {{9090, censusStart - 11min}, {9191, censusStart - 11min}, {9292, censusStart - 5min}};
    store.removals.clear();

    channel->integrate(Snapshot{{run, reused, hooked}, true}, profile, clock.now());

    ASSERT_EQ(store.removals.size(), 1u);
    EXPECT_EQ(store.removals[0].key, keyOf(run));
    EXPECT_EQ(store.removals[0].reason, StatusRemovalReason::cardWithdrawn);
    EXPECT_NE(card(keyOf(reused)), nullptr) << "another process's card is seen, so not swept either";
    EXPECT_NE(card("S-hooked"), nullptr);
    EXPECT_FALSE(card("S-hooked")->claudeAgentListIdentity)
        << "a print run's row says nothing of a hook card";
    EXPECT_FALSE(channel->state().censusProcesses.at(profile).contains("S-hooked"));
    ASSERT_EQ(forgottenRuns.size(), 2u);
    EXPECT_EQ(forgottenRuns[1],
              (std::pair<std::string, std::set<std::string>>{
                  profile, {profile + ":pid:9090", profile + ":pid:9191", profile + ":pid:9292"}}));
}

// ---- Carriers ----

/// The fixture stands for the census's sightings (`census`), for herdr's roster (`roster`, joined to no card)
/// and for the headless channel, which is told of hook processes and keeps nothing here.
struct ClaudeCensusCarriersTest : ::testing::Test, CensusProcessSightings, HookProcessNotes, HerdrRosterRows {
    TestClock clock{censusStart};
    test::SmallCardStore store;
    ClaudeCensusCarriers::CensusProcesses census;
    std::vector<HerdrWitnessAgent> roster;
    std::unique_ptr<ClaudeCensusCarriers> carriers;

    const CensusProcessesByProfile& censusProcesses() const override { return census; }
    void noteHookProcess(std::int32_t) override {}
    const std::vector<HerdrWitnessAgent>& herdrRoster() const override { return roster; }
    std::vector<HerdrWitnessAgent> orderedRosterRows() const override { return roster; }
    std::map<std::string, HerdrWitnessAgent> rosterRowsBySession() const override { return {}; }

    void SetUp() override {
        ClaudeCensusCarriers::Links links;
        links.census = this;
        links.hookProcesses = this;
        carriers = std::make_unique<ClaudeCensusCarriers>(store, std::move(links));
        carriers->bind(*this);
    }
    /// A local Claude hook card of process 700 that the census identified as session "S" of `profile`.
    SessionSnapshot& carrier(const std::string& key, const std::string& profile, Duration idleFor) {
        SessionSnapshot made(censusStart - 1h, clock.clock());
        made.source = "claude";
        made.claudeStore = "/profiles/a";
        made.cliPid = 700;
        made.cliStartTime = censusStart - 1h;
        made.lastActivity = censusStart - idleFor;
        made.claudeAgentListIdentity =
            ClaudeAgentList::Identity{profile, "S", std::nullopt, std::nullopt, std::nullopt};
        return store.sessions.insert_or_assign(key, std::move(made)).first->second;
    }
};

TEST_F(ClaudeCensusCarriersTest, ASharedSessionLivesOnTheFreshestCardOfItsOneProcessOrOnNone) {
    struct Case {
        const char* name;
        std::function<void(ClaudeCensusCarriersTest&)> arrange;
        std::optional<std::string> carrier;
    };
    const std::vector<Case> cases = {
        {"the later activity wins", [](auto&) {}, "b"},
        {"an identity that fits its store beats a later stale one",
         [](auto& test) { test.store.sessions.at("b").claudeAgentListIdentity->profile = "/profiles/old"; },
         "a"},
        {"two processes are two runs", [](auto& test) { test.store.sessions.at("b").cliPid = 701; },
         std::nullopt},
        {"a restarted process is another run",
         [](auto& test) { test.store.sessions.at("b").cliStartTime = censusStart - 2h; }, std::nullopt},
        {"a census-only card cannot share",
         [](auto& test) { test.store.sessions.at("a").claudeAgentListOnly = true; }, std::nullopt},
        {"the census saw two pids",
         [](auto& test) {
             test.census = {{"/profiles/a", {{"S", {700}}}}, {"/profiles/b", {{"S", {800}}}}};
         },
         std::nullopt},
        {"herdr shows two panes",
         [](auto& test) {
             for (const char* pane : {"p1", "p2"}) {
                 HerdrWitnessAgent row;
                 row.paneID = pane;
                 row.sessionID = "S";
                 test.roster.push_back(row);
             }
         },
         std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        store.sessions.clear();
        census.clear();
        roster.clear();
        carrier("a", "/profiles/a", 10min);
        carrier("b", "/profiles/a", 1min);
        each.arrange(*this);
        const std::set<std::string> keys = carriers->carrierKeys("S");
        ASSERT_EQ(keys, (std::set<std::string>{"a", "b"}));
        EXPECT_EQ(carriers->liveCarrier(keys, "S"), each.carrier);
    }
}

TEST_F(ClaudeCensusCarriersTest, TheCarriersAreTheCardKeyedBySessionAndTheLocalClaudeCardsNamingIt) {
    carrier("a", "/profiles/a", 1min);
    SessionSnapshot& keyed =
        store.sessions.insert_or_assign("S", SessionSnapshot(censusStart, clock.clock())).first->second;
    keyed.source = "codex";
    carrier("remote", "/profiles/a", 1min).remoteHostId = "host-1";
    carrier("codex", "/profiles/a", 1min).source = "codex";
    carrier("other", "/profiles/a", 1min).claudeAgentListIdentity->sessionID = "T";
    EXPECT_EQ(carriers->carrierKeys("S"), (std::set<std::string>{"S", "a"}));
    EXPECT_EQ(carriers->liveCarrier({"a"}, "S"), "a") << "a single carrier needs no proof";
    EXPECT_EQ(carriers->liveCarrier({}, "S"), std::nullopt);
}

} // namespace
} // namespace vidav::testing
