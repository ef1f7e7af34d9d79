// The Claude census over a real AppState: a scripted probe answers on the census queue, results come back on
// the hand-driven main queue, and the census clock is the test clock. Schedule, back-off, generations, and
// how an accepted list makes, updates and sweeps census-only cards.
#include "AppStateTestSupport.h"

#include "Tests/Common/ClaudeCensusRows.h"
#include "Tests/Common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Activity = ClaudeAgentList::Activity;
using Failure = ClaudeAgentListProbeFailure;
using Record = ClaudeAgentList::Record;
using Snapshot = ClaudeAgentList::Snapshot;

/// Answers each read from its script (per profile, in order; an empty list once the script runs out) and
/// can hold reads until the test lets them go.
struct ScriptedCensusProbe : ClaudeAgentListProbe {
    std::mutex lock;
    std::condition_variable opened;
    bool gated = false;
    std::map<std::string, std::deque<ClaudeAgentListProbeResult>> script;
    std::vector<std::string> reads;

    ClaudeAgentListProbeResult read(const std::string& profile, std::stop_token) override {
        std::unique_lock held(lock);
        reads.push_back(profile);
        opened.wait(held, [this] { return !gated; });
        auto& queue = script[profile];
        if (queue.empty())
            return Snapshot{{}, true};
        auto result = std::move(queue.front());
        queue.pop_front();
        return result;
    }
    void then(const std::string& profile, ClaudeAgentListProbeResult result) {
        std::lock_guard held(lock);
        script[profile].push_back(std::move(result));
    }
    void release() {
        {
            std::lock_guard held(lock);
            gated = false;
        }
        opened.notify_all();
    }
    std::vector<std::string> takeReads() {
        std::lock_guard held(lock);
        return std::exchange(reads, {});
    }
};

Record row(const std::string& sessionID, Activity activity, std::optional<std::int32_t> pid = std::nullopt) {
    return listedSession(sessionID, activity, pid, kAppStateStart);
}

struct ClaudeCensusTest : ::testing::Test, AppStateFixture {
    TemporaryDirectory folder{"vidav-claude-census"};
    std::string primary = (folder.path() / "primary").string();
    std::shared_ptr<InMemorySettingsBackend> shared = std::make_shared<InMemorySettingsBackend>();
    std::shared_ptr<ScriptedCensusProbe> probe = std::make_shared<ScriptedCensusProbe>();

    ClaudeCensusTest() {
        fs::create_directories(primary);
        shared->setValue("claude_config_dir", primary);
        SettingsStore::setDefaultsOverride(shared);
        state->claudeCensus().setProbe(probe);
        // No process of the lists runs here, unless a test says so.
        state->claudeCensus().setReaders([](const ClaudeAgentList::Identity&) { return std::nullopt; },
                                         [](const ClaudeAgentList::Identity&) { return std::nullopt; },
                                         [](std::int32_t) { return std::nullopt; });
        state->claudeCensus().setActive(true);
    }
    ~ClaudeCensusTest() override {
        probe->release();
        state.reset();
        SettingsStore::setDefaultsOverride(nullptr);
    }

    /// One trigger, then every read it started is accepted; gives the profiles read.
    std::vector<std::string> refresh() {
        state->claudeCensus().refreshIfDue();
        settle();
        return probe->takeReads();
    }
    void settle() {
        state->claudeCensus().waitForReads();
        queue.runPending();
    }
    std::string keyOf(const Record& record, const std::string& profile = "") const {
        return *record.identity(profile.empty() ? primary : profile);
    }
    const SessionSnapshot* card(const std::string& key) const {
        const auto found = state->cards().find(key);
        return found == state->cards().end() ? nullptr : &found->second;
    }
    Duration retryIn(const std::string& profile) const {
        return state->claudeCensus().state().retryAfter.at(profile) - clock.now();
    }
    std::size_t logged(const std::string& line) const {
        return static_cast<std::size_t>(
            std::ranges::count(logLines, std::string("claude-agent-list: ") + line));
    }
    SessionSnapshot& hookCard(const std::string& key, AgentActivity status) {
        SessionSnapshot& made = addCard(key, status);
        state->sessions().at(key).source = "claude";
        return made;
    }
};

TEST_F(ClaudeCensusTest, ProfilesAreTheConfiguredFolderThenTheLocalCardsOwnSorted) {
    EXPECT_EQ(state->claudeCensus().profiles(std::nullopt), std::vector<std::string>{primary});
    const std::string home = VidavHome::current().standardizedPath;
    EXPECT_EQ(state->claudeCensus().profiles(std::string()), std::vector<std::string>{home + "/.claude"})
        << "an empty configured path is the home folder's";

    hookCard("a", AgentActivity::idle).claudeStore = "/z/profile/";
    hookCard("b", AgentActivity::idle).claudeAgentListIdentity =
        ClaudeAgentList::Identity{"/m/profile", "S", std::nullopt, std::nullopt, std::nullopt};
    hookCard("c", AgentActivity::idle).claudeStore = primary;
    SessionSnapshot& remote = hookCard("d", AgentActivity::idle);
    remote.claudeStore = "/remote/profile";
    remote.remoteHostId = "host-1";
    SessionSnapshot& codex = addCard("e");
    codex.source = "codex";
    codex.claudeStore = "/codex/profile"; // not a Claude card
    EXPECT_EQ(state->claudeCensus().profiles(std::nullopt),
              (std::vector<std::string>{primary, "/m/profile", "/z/profile"}));
}

TEST_F(ClaudeCensusTest, ProfilesAreReadByIntervalUnlessARetryTimeSaysOtherwise) {
    EXPECT_EQ(refresh(), std::vector<std::string>{primary}) << "never read: due at once";
    clock.advance(60s);
    EXPECT_TRUE(refresh().empty()) << "collapsed: every 120 s";
    state->setSurface(ZidizeSurface::sessionList());
    settle();
    EXPECT_EQ(probe->takeReads(), std::vector<std::string>{primary}) << "the surface change itself refreshes";

    // A time-out backs off 120 s; the 30 s interval of the open list does not shorten it.
    probe->then(primary, std::unexpected(Failure::timeout));
    clock.advance(30s);
    EXPECT_EQ(refresh(), std::vector<std::string>{primary});
    clock.advance(119s);
    EXPECT_TRUE(refresh().empty());
    clock.advance(1s);
    EXPECT_EQ(refresh(), std::vector<std::string>{primary});
    EXPECT_EQ(state->claudeCensus().state().lastRead.at(primary), clock.now());
    EXPECT_FALSE(state->claudeCensus().state().retryAfter.contains(primary));
}

TEST_F(ClaudeCensusTest, FailuresBackOffByOneCountLogEachKindOnceAndASuccessStartsAgain) {
    struct Step {
        ClaudeAgentListProbeResult result;
        Duration backOff;
        int count;
    };
    const std::vector<Step> steps = {
        {std::unexpected(Failure::timeout), 120s, 1},   {std::unexpected(Failure::timeout), 240s, 2},
        {std::unexpected(Failure::exit), 480s, 3},      {std::unexpected(Failure::timeout), 900s, 4},
        {std::unexpected(Failure::malformed), 900s, 5}, {std::unexpected(Failure::timeout), 900s, 5},
        {std::unexpected(Failure::busy), 3s, 5},        {Snapshot{{}, true}, 0s, 0},
        {std::unexpected(Failure::timeout), 120s, 1},   {std::unexpected(Failure::unavailable), 900s, 2},
        {std::unexpected(Failure::cancelled), 900s, 2},
    };
    refresh();
    clock.advance(120s);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        SCOPED_TRACE(index);
        probe->then(primary, steps[index].result);
        ASSERT_EQ(refresh(), std::vector<std::string>{primary});
        const auto& census = state->claudeCensus().state();
        if (steps[index].count == 0) {
            EXPECT_FALSE(census.retryAfter.contains(primary));
            EXPECT_FALSE(census.failures.contains(primary));
            clock.advance(120s);
            continue;
        }
        EXPECT_EQ(census.failures.at(primary), steps[index].count);
        if (steps[index].result.error() != Failure::cancelled) {
            EXPECT_EQ(retryIn(primary), steps[index].backOff);
        }
        // Jump to the retry time (a cancelled read changes nothing, so its old retry time stands).
        clock.advance(retryIn(primary));
    }
    const std::string line = "Native census unavailable (%s); withdrawing provisional needs and backing off";
    const auto logLine = [&](const char* kind) {
        std::string text = line;
        return text.replace(text.find("%s"), 2, kind);
    };
    EXPECT_EQ(logged(logLine("timeout")), 2u) << "once before the success, once after";
    EXPECT_EQ(logged(logLine("exit")), 1u);
    EXPECT_EQ(logged(logLine("malformed")), 1u);
    EXPECT_EQ(logged(logLine("unavailable")), 1u);
    EXPECT_EQ(logged(logLine("busy")), 0u);
    EXPECT_EQ(logged(logLine("cancelled")), 0u);
}

TEST_F(ClaudeCensusTest, AFailedReadTurnsTheProfilesCensusNeedsBackToIdleButRemovesNoCard) {
    const Record waiting = row("S-wait", Activity::waiting);
    probe->then(primary, Snapshot{{waiting}, true});
    refresh();
    const std::string key = keyOf(waiting);
    ASSERT_NE(card(key), nullptr);
    EXPECT_EQ(card(key)->status, AgentActivity::needsInput);

    clock.advance(120s);
    probe->then(primary, std::unexpected(Failure::busy));
    refresh();
    ASSERT_NE(card(key), nullptr);
    EXPECT_EQ(card(key)->claudeAgentListActivity, Activity::unknown);
    EXPECT_EQ(card(key)->status, AgentActivity::idle);
    EXPECT_FALSE(state->claudeCensus().state().failures.contains(primary)) << "busy is not counted";
}

TEST_F(ClaudeCensusTest, SwitchingClaudeOffRemovesEveryCensusOnlyCard) {
    probe->then(primary, Snapshot{{row("S-1", Activity::idle), row("S-2", Activity::working)}, true});
    refresh();
    hookCard("hooked", AgentActivity::working);
    clock.advance(120s);
    probe->then(primary, std::unexpected(Failure::timeout));
    refresh();
    ASSERT_EQ(state->cards().size(), 3u);

    settings.setValue("cli_enabled_claude", false);
    EXPECT_TRUE(refresh().empty());
    EXPECT_EQ(state->cards().size(), 1u);
    EXPECT_TRUE(state->cards().contains("hooked"));
    const auto& census = state->claudeCensus().state();
    EXPECT_TRUE(census.lastRead.empty());
    EXPECT_TRUE(census.retryAfter.empty());
    EXPECT_EQ(census.failures.at(primary), 1) << "the back-off count outlives the switch";
}

TEST_F(ClaudeCensusTest, AResultOfAnOlderGenerationChangesNothingAndNoReadStartsBeforeTheOldOneEnds) {
    probe->gated = true;
    probe->then(primary, Snapshot{{row("S-late", Activity::working)}, true});
    state->claudeCensus().refreshIfDue();
    ASSERT_TRUE(state->claudeCensus().taskRunning());

    // Another profile appears: a new generation, the running read is cancelled and no second one starts.
    hookCard("other", AgentActivity::idle).claudeStore = "/other/profile";
    const auto before = state->claudeCensus().state().generation;
    state->claudeCensus().refreshIfDue();
    EXPECT_NE(state->claudeCensus().state().generation, before);
    EXPECT_EQ(state->claudeCensus().state().knownProfiles,
              (std::vector<std::string>{primary, "/other/profile"}));
    EXPECT_TRUE(state->claudeCensus().taskRunning());
    probe->release();
    settle();
    EXPECT_TRUE(state->claudeCensus().state().lastRead.empty()) << "not even the read time is kept";
    EXPECT_FALSE(state->cards().contains(keyOf(row("S-late", Activity::working))));
    EXPECT_FALSE(state->claudeCensus().taskRunning());
    probe->takeReads();

    // Now both profiles are read, in order; a stop drops what comes back after it.
    EXPECT_EQ(refresh(), (std::vector<std::string>{primary, "/other/profile"}));
    clock.advance(120s);
    probe->gated = true;
    probe->then(primary, Snapshot{{row("S-after-stop", Activity::working)}, true});
    state->claudeCensus().refreshIfDue();
    state->claudeCensus().stop();
    probe->release();
    settle();
    EXPECT_FALSE(state->cards().contains(keyOf(row("S-after-stop", Activity::working))));
    EXPECT_EQ(state->claudeCensus().state().lastRead.at(primary), clock.now() - 120s);
}

TEST_F(ClaudeCensusTest, AListMakesUpdatesAndSweepsCensusOnlyCards) {
    Record first = row("S-1", Activity::waiting, 4242);
    first.startedAt = std::nullopt;
    probe->then(primary, Snapshot{{first}, true});
    refresh();
    const std::string key = keyOf(first);
    ASSERT_NE(card(key), nullptr);
    EXPECT_TRUE(card(key)->claudeAgentListOnly);
    EXPECT_EQ(card(key)->source, "claude");
    EXPECT_EQ(card(key)->cwd, "/work/S-1");
    EXPECT_EQ(card(key)->providerSessionId, "S-1");
    EXPECT_EQ(card(key)->claudeAgentListName, "task S-1");
    EXPECT_EQ(card(key)->startTime, clock.now()) << "no start in the row: the read's time";
    EXPECT_EQ(card(key)->status, AgentActivity::needsInput);
    EXPECT_EQ(card(key)->claudeAgentListCheckedAt, clock.now());
    EXPECT_EQ(state->activeSessionId(), key);

    clock.advance(120s);
    Record second = row("S-2", Activity::idle);
    probe->then(primary, Snapshot{{row("S-1", Activity::working, 4242), second}, true});
    refresh();
    EXPECT_EQ(card(key)->status, AgentActivity::working);
    EXPECT_EQ(card(key)->lastActivity, clock.now());
    EXPECT_EQ(card(keyOf(second))->startTime, second.startedAt);

    // Gone from a complete list: swept, unless the user or an ask holds on to it.
    const std::vector<std::pair<std::string, std::function<void(SessionSnapshot&)>>> holds = {
        {"archived", [](SessionSnapshot& c) { c.archived = true; }},
        {"parked", [](SessionSnapshot& c) { c.parked = true; }},
        {"open prompt", [](SessionSnapshot& c) { c.openPrompts.push_back(OpenPrompt{"q-1"}); }},
        {"unseen failure", [](SessionSnapshot& c) { c.failure = FailureInfo{}; }},
    };
    std::vector<std::string> held;
    for (const auto& [name, hold] : holds) {
        Record kept = row("S-" + name, Activity::idle);
        held.push_back(keyOf(kept));
        clock.advance(120s);
        probe->then(primary, Snapshot{{kept}, false});
        refresh();
        state->updateSessions([&](SessionMap& cards) { hold(cards.at(held.back())); });
    }
    clock.advance(120s);
    probe->then(primary, Snapshot{{row("S-1", Activity::idle, 4242)}, true});
    refresh();
    EXPECT_NE(card(key), nullptr);
    EXPECT_EQ(card(keyOf(second)), nullptr);
    for (std::size_t index = 0; index < held.size(); ++index)
        EXPECT_NE(card(held[index]), nullptr) << holds[index].first;
}

TEST_F(ClaudeCensusTest, ListsThatCannotSpeakForEveryCardDoNotSweep) {
    const Record listed = row("S-listed", Activity::idle);
    probe->then(primary, Snapshot{{listed}, true});
    refresh();
    ASSERT_NE(card(keyOf(listed)), nullptr);

    Record nameless; // keyed by its process, but naming no session
    nameless.pid = 77;
    nameless.startedAt = kAppStateStart - 1h;
    nameless.activity = Activity::working;
    const std::vector<std::pair<std::string, Snapshot>> cases = {
        {"incomplete", Snapshot{{}, false}},
        {"a row with no id matches no card", Snapshot{{nameless}, true}},
    };
    for (const auto& [name, snapshot] : cases) {
        clock.advance(120s);
        probe->then(primary, snapshot);
        refresh();
        EXPECT_NE(card(keyOf(listed)), nullptr) << name;
        EXPECT_EQ(card(keyOf(listed))->claudeAgentListActivity, Activity::unknown) << name << ": withdrawn";
    }
    EXPECT_EQ(state->cards().size(), 1u) << "the nameless row made no card";
}

TEST_F(ClaudeCensusTest, TwoMatchingCardsAreBothSeenAndNeitherUpdated) {
    hookCard("A", AgentActivity::idle).providerSessionId = "S-twice";
    hookCard("B", AgentActivity::idle).providerSessionId = "S-twice";
    const Record stale = row("S-stale", Activity::idle);
    probe->then(primary, Snapshot{{stale}, true});
    refresh();
    clock.advance(120s);
    probe->then(primary, Snapshot{{row("S-twice", Activity::working)}, true});
    refresh();
    EXPECT_FALSE(card("A")->claudeAgentListIdentity);
    EXPECT_FALSE(card("B")->claudeAgentListIdentity);
    EXPECT_EQ(card(keyOf(stale)), nullptr) << "the run still swept";
    EXPECT_EQ(card(keyOf(row("S-twice", Activity::working))), nullptr);
}

TEST_F(ClaudeCensusTest, HookCardsKeepTheirStatusAndEachDisagreementIsLoggedOncePerRun) {
    hookCard("S-bg", AgentActivity::workingBackground);
    hookCard("S-ask", AgentActivity::needsInput);
    for (int pass = 0; pass < 2; ++pass) {
        probe->then(primary,
                    Snapshot{{row("S-bg", Activity::working), row("S-ask", Activity::waiting)}, true});
        refresh();
        clock.advance(120s);
    }
    EXPECT_EQ(card("S-bg")->status, AgentActivity::workingBackground);
    EXPECT_EQ(card("S-bg")->claudeAgentListName, "task S-bg");
    EXPECT_EQ(card("S-bg")->claudeAgentListIdentity->sessionID, "S-bg");
    EXPECT_FALSE(card("S-bg")->claudeAgentListOnly);
    EXPECT_EQ(
        logged("Native census disagrees with live session evidence (workingBackground:working); keeping "
               "live evidence"),
        1u);
    EXPECT_EQ(std::ranges::count_if(logLines,
                                    [](const std::string& line) {
                                        return line.find("needsInput:waiting") != std::string::npos;
                                    }),
              0);
}

TEST_F(ClaudeCensusTest, AnIncompleteListUnitesTheProcessesItSawPerSession) {
    state->claudeCensus().setReaders([](const ClaudeAgentList::Identity&) { return std::nullopt; },
                                     [](const ClaudeAgentList::Identity&) { return std::nullopt; },
                                     [](std::int32_t pid) -> std::optional<ProcessIdentity> {
                                         return ProcessIdentity{pid, kAppStateStart - 20min};
                                     });
    Record early = row("S", Activity::working, 99);
    early.startedAt = kAppStateStart - 30min; // before pid 99's process: a pid reused since
    const std::vector<std::pair<Snapshot, std::set<std::int32_t>>> steps = {
        {Snapshot{{row("S", Activity::working, 100)}, true}, {100}},
        {Snapshot{{row("S", Activity::working, 200), early}, false}, {100, 200}},
        {Snapshot{{row("S", Activity::working, 300)}, true}, {300}},
    };
    for (const auto& [snapshot, pids] : steps) {
        probe->then(primary, snapshot);
        refresh();
        clock.advance(120s);
        EXPECT_EQ(state->claudeCensus().state().censusProcesses.at(primary).at("S"), pids);
    }
}

TEST_F(ClaudeCensusTest, TheIdentityMergeKeepsOnlyWhatTheRowDoesNotContradict) {
    const TimePoint start = kAppStateStart - 1h;
    struct Case {
        const char* name;
        std::optional<std::int32_t> pid;
        std::optional<TimePoint> startedAt;
        std::optional<std::int32_t> mergedPid;
        std::optional<TimePoint> mergedStart;
    };
    const Case cases[] = {
        {"no pid: the card's", std::nullopt, std::nullopt, 5, start},
        {"the same pid without start", 5, std::nullopt, 5, start},
        {"another pid without start: neither", 6, std::nullopt, std::nullopt, std::nullopt},
        {"a pid and a start: the row's", 6, start + 1s, 6, start + 1s},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SessionSnapshot& hooked = hookCard("S-merge", AgentActivity::idle);
        hooked.claudeAgentListIdentity = ClaudeAgentList::Identity{primary, "S-merge", "bg-1", 5, start};
        Record record = row("S-merge", Activity::idle, each.pid);
        record.startedAt = each.startedAt;
        probe->then(primary, Snapshot{{record}, true});
        refresh();
        clock.advance(120s);
        const auto& merged = *card("S-merge")->claudeAgentListIdentity;
        EXPECT_EQ(merged.pid, each.mergedPid);
        EXPECT_EQ(merged.startedAt, each.mergedStart);
        EXPECT_EQ(merged.backgroundID, "bg-1");
    }
}

TEST_F(ClaudeCensusTest, ALiveTerminalWitnessIsKeptAndAGoneOneIsReadAgain) {
    int reads = 0;
    const auto own = ProcessIdentity::current(::getpid());
    ASSERT_TRUE(own && own->startedAt);
    state->claudeCensus().setReaders(
        [&](const ClaudeAgentList::Identity& identity) -> std::optional<ClaudeAgentList::TerminalWitness> {
            ++reads;
            return ClaudeAgentList::TerminalWitness{*identity.pid, own->startedAt, "/dev/pts/9", {}};
        },
        [](const ClaudeAgentList::Identity&) { return std::nullopt; },
        [](std::int32_t) { return std::nullopt; });
    const Record mine = row("S-term", Activity::waiting, ::getpid());
    for (int pass = 0; pass < 2; ++pass) {
        probe->then(primary, Snapshot{{mine}, true});
        refresh();
        clock.advance(120s);
    }
    EXPECT_EQ(reads, 1) << "the witness of a live process stays";
    EXPECT_EQ(card(keyOf(mine))->claudeAgentListTerminal->tty, "/dev/pts/9");

    // A background job has no terminal of its own.
    Record job = mine;
    job.kind = "background";
    probe->then(primary, Snapshot{{job}, true});
    refresh();
    EXPECT_FALSE(card(keyOf(mine))->claudeAgentListTerminal);
    EXPECT_TRUE(card(keyOf(mine))->claudeAgentListBackground);
}

TEST_F(ClaudeCensusTest, TheJobStateFileIsReadOnlyForSafeIdsAndUnderOneMebibyte) {
    const auto write = [&](const std::string& jobID, const std::string& text) {
        fs::create_directories(fs::path(primary) / "jobs" / jobID);
        writeFile(fs::path(primary) / "jobs" / jobID / "state.json", text);
    };
    const std::string state64(64, 'j');
    const std::string text = R"({"tempo":"blocked","needs":"send a prompt to start"})";
    write(state64, text);
    write(std::string(65, 'j'), text);
    write("a.b", text);
    const auto read = [&](const std::string& jobID) {
        return ClaudeCensusChannel::readBackgroundJobState(primary, jobID);
    };
    ASSERT_TRUE(read(state64));
    EXPECT_TRUE(read(state64)->awaitsFirstPrompt);
    EXPECT_EQ(read(std::string(65, 'j')), std::nullopt);
    EXPECT_EQ(read("a.b"), std::nullopt);
    EXPECT_EQ(read("../" + state64), std::nullopt);

    std::string padded = text;
    padded.append(0x100000 - 1 - padded.size(), ' ');
    write("edge", padded);
    EXPECT_TRUE(read("edge")) << "1,048,575 bytes";
    write("edge", padded + " ");
    EXPECT_EQ(read("edge"), std::nullopt) << "1,048,576 bytes";

    fs::create_directories(fs::path(primary) / "jobs/fifo");
    ASSERT_EQ(::mkfifo((fs::path(primary) / "jobs/fifo/state.json").c_str(), 0600), 0);
    EXPECT_EQ(read("fifo"), std::nullopt) << "no writer: a blocking open would hang here";
}

TEST(ClaudeCensusProcesses, AnIdentitysProcessIsGoneWhenItEndedOrItsPidRunsANewerOne) {
    const auto own = ProcessIdentity::current(::getpid());
    ASSERT_TRUE(own && own->startedAt);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    using Identity = ClaudeAgentList::Identity;
    EXPECT_FALSE(ClaudeCensusChannel::identityProcessIsGone(Identity{"/p", "S", {}, ::getpid(), {}}))
        << "without a start nothing can be told";
    EXPECT_TRUE(ClaudeCensusChannel::identityProcessIsGone(Identity{"/p", "S", {}, child, *own->startedAt}));
    EXPECT_FALSE(ClaudeCensusChannel::identityProcessIsGone(
        Identity{"/p", "S", {}, ::getpid(), *own->startedAt + 500ms}));
    EXPECT_TRUE(ClaudeCensusChannel::identityProcessIsGone(
        Identity{"/p", "S", {}, ::getpid(), *own->startedAt - 1s}));

    // The terminal reader refuses a listed start before the live process's: that is another process.
    EXPECT_EQ(ClaudeCensusChannel::systemTerminal(Identity{"/p", "S", {}, ::getpid(), *own->startedAt - 1s}),
              std::nullopt);
    EXPECT_EQ(ClaudeCensusChannel::systemTerminal(Identity{"/p", "S", {}, child, *own->startedAt}),
              std::nullopt);
    EXPECT_EQ(ClaudeCensusChannel::systemLiveProcess(child), std::nullopt);
    EXPECT_EQ(ClaudeCensusChannel::systemLiveProcess(::getpid()), own);
    EXPECT_EQ(ClaudeCensusChannel::systemDesktopHost(Identity{"/p", "S", {}, ::getpid(), *own->startedAt}),
              std::nullopt)
        << "no desktop chat app runs on Linux";
}

} // namespace
} // namespace vidav::testing
