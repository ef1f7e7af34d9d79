// Headless print runs of the census on a real AppState, with real processes: a stand-in session process
// starts a run whose arguments hold "-p", and the run shows as an "Agent" row on the session's card.
#include "AppStateTestSupport.h"
#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"

#include "PeerProcess.h"
#include "TestSupport.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

// The session process: starts the run and waits for it. Each run holds the read end of a pipe whose write end
// only its starter has, and ends when the read gives end of file: when its starter has gone, even one that
// went before the run began.
std::string sessionScript() {
    return R"(import os, subprocess, sys
RUN = '''import os, subprocess, sys
starter = int(os.environ.pop("STARTER_PIPE"))
if os.environ.pop("NEST", ""):
    inner, held = os.pipe()
    subprocess.Popen([sys.executable, "-c", RUN, "claude", "-p", "inner"],
                     env=dict(os.environ, RUN=RUN, STARTER_PIPE=str(inner)), pass_fds=(inner,))
os.read(starter, 1)
'''
RUN = "RUN = __import__('os').environ['RUN']\n" + RUN
run, held = os.pipe()
subprocess.Popen([sys.executable, "-c", RUN, "claude", "-p", "x"],
                 env=dict(os.environ, RUN=RUN, STARTER_PIPE=str(run)), pass_fds=(run,)).wait()
)";
}

struct ClaudeHeadlessTest : ::testing::Test, AppStateFixture {
    TemporaryDirectory scratch{"vidav-claude-headless"};
    std::unique_ptr<PeerProcess> session;
    const std::string profile = "/profile";

    /// The print runs under `root`, outermost first, once each has its own arguments ("x", then "inner").
    std::vector<std::int32_t> runsUnder(std::int32_t root, std::size_t count) {
        std::vector<std::int32_t> runs;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            runs.clear();
            std::int32_t parent = root;
            while (runs.size() < count) {
                const auto children = ProcessInfo::childPids(parent);
                if (children.empty())
                    break;
                const auto arguments = ProcessInfo::arguments(children.front());
                // Its own arguments, not those of the parent it was forked from.
                if (!arguments || !ClaudeChildLink::isPrintArgv(*arguments) ||
                    arguments->back() != (runs.empty() ? "x" : "inner"))
                    break;
                runs.push_back(children.front());
                parent = children.front();
            }
            if (runs.size() == count)
                return runs;
        }
        return {};
    }
    void startSession(bool nested) {
        std::vector<std::string> environment;
        if (nested)
            environment.push_back("NEST=1");
        session =
            std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/bin/python3", "-c", sessionScript()},
                                          environment, scratch.path() / "session.log");
        ASSERT_GT(session->pid(), 0);
    }
    /// A session card "S-parent" over a session process running `count` nested runs, the outermost one
    /// observed by the census; the runs, or none when they did not start.
    std::vector<std::int32_t> observedRuns(bool nested, std::size_t count) {
        startSession(nested);
        const auto runs = runsUnder(session->pid(), count);
        if (runs.size() != count)
            return {};
        sessionCard("S-parent", session->pid());
        EXPECT_TRUE(observe(runs[0]));
        return runs;
    }
    SessionSnapshot& sessionCard(const std::string& key, std::int32_t pid) {
        SessionSnapshot& card = addCard(key);
        card.source = "claude";
        card.cliPid = pid;
        card.cliStartTime = ProcessInfo::startTime(pid);
        return card;
    }
    bool observe(std::int32_t pid) {
        ClaudeAgentList::Record record;
        record.pid = pid;
        record.sessionID = "S-run-" + std::to_string(pid);
        return state->claudeHeadless().observe(record, profile + ":pid:" + std::to_string(pid), profile);
    }
    static std::string rowId(std::int32_t pid) {
        return "claude-print:" + std::to_string(pid) + ":" +
               ClaudeAgentList::secondsText(*ProcessInfo::startTime(pid));
    }
    std::vector<std::string> rowsOn(const std::string& key) {
        std::vector<std::string> rows;
        for (const auto& [id, row] : state->cards().at(key).subagents)
            rows.push_back(id + " " + row.agentType);
        return rows;
    }
};

TEST_F(ClaudeHeadlessTest, ARunShowsAsAnAgentRowOnTheCardOfTheProcessThatStartedIt) {
    const auto runs = observedRuns(false, 1);
    ASSERT_EQ(runs.size(), 1u) << readFile(scratch.path() / "session.log");
    EXPECT_TRUE(rowId(runs[0]).ends_with(".0")) << rowId(runs[0]);
    EXPECT_FALSE(observe(session->pid())) << "the session itself is no print run";

    const TimePoint placedAt = clock.now();
    state->claudeHeadless().refreshRows(placedAt);
    ASSERT_EQ(rowsOn("S-parent"), std::vector<std::string>{rowId(runs[0]) + " Agent"});
    const SubagentState& row = state->cards().at("S-parent").subagents.at(rowId(runs[0]));
    EXPECT_EQ(row.status, AgentActivity::working);
    EXPECT_EQ(row.startTime, *ProcessInfo::startTime(runs[0]));
    EXPECT_EQ(row.lastEventAt, placedAt);
    EXPECT_EQ(state->claudeHeadless().parents().at(rowId(runs[0])), "S-parent");

    // Kept for 29 seconds, moved at 30.
    state->claudeHeadless().refreshRows(placedAt + 29s);
    EXPECT_EQ(state->cards().at("S-parent").subagents.at(rowId(runs[0])).lastEventAt, placedAt);
    state->claudeHeadless().refreshRows(placedAt + 30s);
    EXPECT_EQ(state->cards().at("S-parent").subagents.at(rowId(runs[0])).lastEventAt, placedAt + 30s);

    // A new parent takes the row in one refresh.
    state->sessions().at("S-parent").cliPid = 1;
    sessionCard("S-other", session->pid());
    state->claudeHeadless().refreshRows(placedAt + 31s);
    EXPECT_TRUE(rowsOn("S-parent").empty());
    EXPECT_EQ(rowsOn("S-other"), std::vector<std::string>{rowId(runs[0]) + " Agent"});

    // "claude" off: every run is forgotten and its row goes at the next refresh.
    settings.setValue("cli_enabled_claude", false);
    state->claudeHeadless().refreshRows(placedAt + 32s);
    EXPECT_TRUE(rowsOn("S-other").empty());
    EXPECT_TRUE(state->claudeHeadless().runs().empty());
}

TEST_F(ClaudeHeadlessTest, NoRowForARunWithHooksOrOnAHiddenTombstonedOrSealedCard) {
    const auto runs = observedRuns(false, 1);
    ASSERT_EQ(runs.size(), 1u) << readFile(scratch.path() / "session.log");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"the parent card is hidden", [&] { visibility->hidden = {"S-parent"}; },
         [&] { visibility->hidden.clear(); }},
        {"the parent card is a tombstone", [&] { state->sessions().at("S-parent").isTombstone = true; },
         [&] { state->sessions().at("S-parent").isTombstone = false; }},
        {"the parent card is sealed", [&] { state->sessions().at("S-parent").exitSealed = true; },
         [&] { state->sessions().at("S-parent").exitSealed = false; }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        item.arrange();
        state->claudeHeadless().refreshRows(clock.now());
        EXPECT_TRUE(rowsOn("S-parent").empty());
        item.undo();
    }
    state->claudeHeadless().refreshRows(clock.now());
    EXPECT_EQ(rowsOn("S-parent").size(), 1u) << "with nothing in the way, the row comes";

    // The run sends hooks itself: its own card stands for it, and the row goes.
    sessionCard("S-run", runs[0]);
    state->claudeHeadless().refreshRows(clock.now());
    EXPECT_TRUE(rowsOn("S-parent").empty());
    EXPECT_TRUE(state->claudeHeadless().hookProcesses().contains(runs[0]));
}

TEST_F(ClaudeHeadlessTest, ARunStartedByAnotherRunLandsOnTheSessionAboveBoth) {
    const auto runs = observedRuns(true, 2);
    ASSERT_EQ(runs.size(), 2u) << readFile(scratch.path() / "session.log");
    ASSERT_TRUE(observe(runs[1]));
    state->claudeHeadless().refreshRows(clock.now());
    std::vector<std::string> expected{rowId(runs[0]) + " Agent", rowId(runs[1]) + " Agent"};
    std::ranges::sort(expected);
    EXPECT_EQ(rowsOn("S-parent"), expected) << "the outer run is passed over as a parent";
}

TEST_F(ClaudeHeadlessTest, TwoCardsOfOneAncestorPlaceNoRowThereAndTheWalkGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startSession(true));
    const auto runs = runsUnder(session->pid(), 2);
    ASSERT_EQ(runs.size(), 2u) << readFile(scratch.path() / "session.log");
    sessionCard("S-parent", session->pid());
    sessionCard("S-a", runs[0]);
    sessionCard("S-b", runs[0]);
    ASSERT_TRUE(observe(runs[1]));
    state->claudeHeadless().refreshRows(clock.now());
    EXPECT_EQ(rowsOn("S-parent"), std::vector<std::string>{rowId(runs[1]) + " Agent"});
    EXPECT_TRUE(rowsOn("S-a").empty());
    EXPECT_TRUE(rowsOn("S-b").empty());

    // One card left for the nearer ancestor: the row moves there.
    state->updateSessions([](SessionMap& cards) { cards.erase("S-b"); });
    state->claudeHeadless().refreshRows(clock.now());
    EXPECT_EQ(rowsOn("S-a"), std::vector<std::string>{rowId(runs[1]) + " Agent"});
    EXPECT_TRUE(rowsOn("S-parent").empty());
}

TEST_F(ClaudeHeadlessTest, ARunThatHasExitedLosesItsRowWhileItsParentHasNotReapedIt) {
    // The session never waits for its run, so the ended run stays a zombie under it. It holds the run's
    // Popen: a Popen let go polls its child once, and on a loaded machine that poll can come after the
    // test's kill and reap the run.
    session = std::make_unique<PeerProcess>(
        std::vector<std::string>{
            "/usr/bin/python3", "-c",
            "import os, signal, subprocess, sys\n"
            "run, held = os.pipe()\n"
            "wait = 'import os; os.read(int(os.environ[\"STARTER_PIPE\"]), 1)'\n"
            "child = subprocess.Popen([sys.executable, '-c', wait, 'claude', '-p', 'x'],\n"
            "                         env=dict(os.environ, STARTER_PIPE=str(run)), pass_fds=(run,))\n"
            "signal.pause()\n"},
        std::vector<std::string>{}, scratch.path() / "session.log");
    const auto runs = runsUnder(session->pid(), 1);
    ASSERT_EQ(runs.size(), 1u) << readFile(scratch.path() / "session.log");
    sessionCard("S-parent", session->pid());
    ASSERT_TRUE(observe(runs[0]));
    state->claudeHeadless().refreshRows(clock.now());
    ASSERT_EQ(rowsOn("S-parent").size(), 1u);

    ASSERT_EQ(::kill(runs[0], SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto zombie = [&] {
        const auto stat = ProcessInfo::readStat(runs[0]);
        return stat && ProcessInfo::isZombie(*stat);
    };
    while (!zombie() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(zombie());
    state->claudeHeadless().refreshRows(clock.now());
    EXPECT_TRUE(rowsOn("S-parent").empty());
}

TEST_F(ClaudeHeadlessTest, TheCleanupSweepPlacesTheRows) {
    const auto runs = observedRuns(false, 1);
    ASSERT_EQ(runs.size(), 1u) << readFile(scratch.path() / "session.log");
    state->startSessionDiscovery();
    queue.advance(3s);
    EXPECT_EQ(rowsOn("S-parent").size(), 1u);
    state->stopSessionDiscovery();
}

// Answers every census read with one snapshot.
struct OneSnapshotProbe : ClaudeAgentListProbe {
    ClaudeAgentList::Snapshot snapshot;
    ClaudeAgentListProbeResult read(const std::string&, std::stop_token) override { return snapshot; }
};

TEST_F(ClaudeHeadlessTest, TheCensusMakesNoCardForAPrintRunAndPlacesItsRow) {
    const auto runs = observedRuns(false, 1);
    ASSERT_EQ(runs.size(), 1u) << readFile(scratch.path() / "session.log");
    const auto folder = scratch.path() / "profile";
    std::filesystem::create_directories(folder);
    auto shared = std::make_shared<InMemorySettingsBackend>();
    shared->setValue("claude_config_dir", folder.string());
    SettingsStore::setDefaultsOverride(shared);
    auto probe = std::make_shared<OneSnapshotProbe>();
    ClaudeAgentList::Record record;
    record.sessionID = "S-run";
    record.pid = runs[0];
    record.activity = ClaudeAgentList::Activity::working;
    probe->snapshot = {{record}, true};
    state->claudeCensus().setProbe(probe);
    state->claudeCensus().setActive(true);
    state->claudeCensus().refreshIfDue();
    state->claudeCensus().waitForReads();
    queue.runPending();
    state->claudeHeadless().refreshRows(clock.now());

    EXPECT_EQ(state->cards().size(), 1u) << "no census-only card for the run";
    EXPECT_EQ(rowsOn("S-parent"), std::vector<std::string>{rowId(runs[0]) + " Agent"});
    state->claudeCensus().setActive(false);
    state.reset();
    SettingsStore::setDefaultsOverride(nullptr);
}

} // namespace
} // namespace vidav::testing
