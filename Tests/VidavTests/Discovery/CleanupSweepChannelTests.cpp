// The cleanup sweep's own steps over a small card store, with the process watches, the roster, the restore
// trial and the background children as stand-ins: which cards each step removes through the store and why,
// what it feeds the status driver, what it reads how often, and the timer on the hand-driven main queue.
#include "Tests/Common/ChildProcess.h"
#include "Tests/Common/ScriptedStateChores.h"
#include "Tests/Common/TestPaths.h"
#include "Tests/Common/TestSupport.h"
#include "Vidav/Discovery/CleanupSweepChannel.h"
#include "Vidav/Discovery/CodexTrialReads.h"
#include "Vidav/Herdr/HerdrWitnessRows.h"

#include "SmallCardStore.h"
#include "Vidav/Discovery/ProcessTracking.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// A bundle whose application hosts its own agent ("cursor"), so its cards are in native-app mode.
constexpr const char* cursorAppBundle = "com.todesktop.230313mzl4w4u92";

/// The fixture stands for herdr's roster too, which joins no row and counts the joins, and for the trial of
/// restored Codex cards, which holds `trialCards` and proves `provenCards` live.
struct LoneSweep : HerdrWitnessRows, CodexTrialReads {
    using RowsBySession = HerdrWitnessRows::RowsBySession;
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    test::SmallCardStore store;
    StatusEngine engine{VidavClock{[this] { return queue.now(); }}, StatusConstants::standard};
    std::set<std::string> watched;
    std::set<std::string> trialCards;
    std::set<std::string> provenCards;
    std::set<std::string> protectedAsks;
    std::set<std::int32_t> agentsWithLiveChildren;
    /// The terminal Codex of each daemon thread, by thread; the live processes among them; the searches made.
    std::map<std::string, ProcessIdentity> daemonTerminals;
    std::set<std::int32_t> livePids;
    std::vector<std::string> terminalSearches;
    std::vector<std::int32_t> childChecks;
    mutable int rosterJoins = 0;
    std::vector<std::string> logLines;
    ScriptedStateChores chores;
    std::unique_ptr<CleanupSweepChannel> channel;

    std::optional<bool> herdrWitnessUsable() const override { return std::nullopt; }
    RowsBySession rosterRowsBySession() const override {
        ++rosterJoins;
        return {};
    }
    bool onTrial(const std::string& sessionId) const override { return trialCards.contains(sessionId); }
    bool provenLive(const std::string& sessionId, const std::optional<RowsBySession>& rows,
                    TimePoint) override {
        EXPECT_TRUE(rows.has_value()) << "the rows are read before a Codex terminal card is judged";
        return provenCards.contains(sessionId);
    }

    LoneSweep() {
        CleanupSweepChannel::Links links;
        links.clock = VidavClock{[this] { return queue.now(); }};
        links.mainQueue = &queue;
        links.settings = &settings;
        links.alive = alive;
        links.processes = std::make_shared<ProcessTracking>();
        links.watched = [this](const std::string& sessionId) { return watched.contains(sessionId); };
        links.engine = &engine;
        links.liveBackgroundChild = [this](std::int32_t pid) {
            childChecks.push_back(pid);
            return agentsWithLiveChildren.contains(pid);
        };
        links.trials = this;
        links.herdr = this;
        links.holdsProtectedAsks = [this](const std::string& sessionId) {
            return protectedAsks.contains(sessionId);
        };
        links.codexDaemonTerminal = [this](const std::string& threadId,
                                           const std::string& cwd) -> std::optional<ProcessIdentity> {
            terminalSearches.push_back(threadId + " in " + cwd);
            const auto found = daemonTerminals.find(threadId);
            return found == daemonTerminals.end() ? std::nullopt : std::optional(found->second);
        };
        links.isLive = [this](const ProcessIdentity& process) { return livePids.contains(process.pid); };
        links.chores = &chores;
        chores.onLog = [this](std::string_view, std::string_view line) { logLines.emplace_back(line); };
        channel = std::make_unique<CleanupSweepChannel>(store, std::move(links));
    }

    SessionSnapshot& card(const std::string& id, AgentActivity status, Duration quietFor,
                          const std::string& source = "claude") {
        SessionSnapshot made(queue.now() - hours(1000), VidavClock{[this] { return queue.now(); }});
        made.source = source;
        made.status = status;
        made.lastActivity = queue.now() - quietFor;
        return store.sessions.insert_or_assign(id, std::move(made)).first->second;
    }

    SessionSnapshot& appCard(const std::string& id, Duration quietFor) {
        SessionSnapshot& made = card(id, AgentActivity::working, quietFor, "cursor");
        made.termBundleId = cursorAppBundle;
        return made;
    }

    std::vector<std::pair<std::string, StatusRemovalReason>> removals() const {
        std::vector<std::pair<std::string, StatusRemovalReason>> made;
        for (const auto& removal : store.removals)
            made.emplace_back(removal.key, removal.reason);
        return made;
    }
};

TEST(CleanupSweepChannel, IdleCardsGoThroughTheStoreAndTheRosterIsJoinedOnceForTheirPass) {
    LoneSweep sweep;
    sweep.settings.setValue("sessionTimeout", 15);
    sweep.card("watched-16m", AgentActivity::idle, minutes(16));
    sweep.card("watched-14m", AgentActivity::idle, minutes(14));
    sweep.watched = {"watched-16m", "watched-14m"};
    sweep.card("unwatched-11m", AgentActivity::idle, minutes(11));
    sweep.card("working", AgentActivity::working, hours(3));
    for (const char* id : {"codex-unproven", "codex-proven", "codex-on-trial"})
        sweep.card(id, AgentActivity::idle, minutes(20), "codex");
    sweep.provenCards = {"codex-proven"};
    sweep.trialCards = {"codex-on-trial"};

    std::optional<CleanupSweepChannel::RowsBySession> rows;
    sweep.channel->sweepIdleTimeout(rows);
    using Removal = std::pair<std::string, StatusRemovalReason>;
    EXPECT_EQ(sweep.removals(), (std::vector<Removal>{{"codex-unproven", StatusRemovalReason::sessionEnded},
                                                      {"unwatched-11m", StatusRemovalReason::sessionEnded},
                                                      {"watched-16m", StatusRemovalReason::sessionEnded}}));
    EXPECT_EQ(sweep.rosterJoins, 1);
    EXPECT_TRUE(rows.has_value()) << "the rows stay for the rest of the pass";
    EXPECT_EQ(sweep.logLines.back(), "idle sweep removed session=watched-16m idle=16m timeout=15m");

    // Rows the pass read already are not read again.
    sweep.trialCards.clear();
    sweep.channel->sweepIdleTimeout(rows);
    EXPECT_EQ(sweep.rosterJoins, 1);
    EXPECT_EQ(sweep.removals().back(), (Removal{"codex-on-trial", StatusRemovalReason::sessionEnded}));
    EXPECT_TRUE(sweep.store.sessions.contains("codex-proven"));
}

/// A real pseudo-terminal, as a terminal tab or a tmux pane holds one: its /dev/pts node goes when it closes.
class PseudoTerminal {
public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_))
                path_ = name;
    }
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const std::string& path() const { return path_; }
    void close() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_;
    std::string path_;
};

TEST(CleanupSweepChannel, ALocalCodexTerminalCardEndsWhenItsTerminalCloses) {
    LoneSweep sweep;
    PseudoTerminal open;
    PseudoTerminal closing;
    ASSERT_TRUE(open.path().starts_with("/dev/pts/") && closing.path().starts_with("/dev/pts/"));
    const auto onTerminal = [&](const std::string& id, const std::string& tty, const std::string& source) {
        SessionSnapshot& made = sweep.card(id, AgentActivity::working, minutes(1), source);
        made.ttyPath = tty;
        return &made;
    };
    onTerminal("codex-open", open.path(), "codex");
    onTerminal("codex-closed", closing.path(), "codex");
    onTerminal("codex-remote", closing.path(), "codex")->remoteHostId = "box";
    onTerminal("codex-app", closing.path(), "codex")->termBundleId = "com.openai.codex";
    onTerminal("codex-parked", closing.path(), "codex")->parked = true;
    onTerminal("codex-asking", closing.path(), "codex");
    onTerminal("codex-on-trial", closing.path(), "codex");
    onTerminal("codex-console", "/dev/tty-never-made", "codex");
    onTerminal("claude-closed", closing.path(), "claude");
    sweep.card("codex-daemon-hosted", AgentActivity::idle, minutes(1), "codex");
    sweep.protectedAsks = {"codex-asking"};
    sweep.trialCards = {"codex-on-trial"};

    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_TRUE(sweep.removals().empty()) << "every terminal is still open";

    const std::string closedPath = closing.path();
    closing.close();
    ASSERT_FALSE(std::filesystem::exists(closedPath));
    sweep.channel->sweepClosedCodexTerminals();
    using Removal = std::pair<std::string, StatusRemovalReason>;
    EXPECT_EQ(sweep.removals(), (std::vector<Removal>{{"codex-closed", StatusRemovalReason::sessionDied}}));
    EXPECT_EQ(sweep.logLines.back(), "terminal closed, removed Codex session=codex-closed tty=" + closedPath);
    EXPECT_TRUE(sweep.store.sessions.contains("codex-open"));
    EXPECT_TRUE(sweep.store.sessions.contains("claude-closed"))
        << "a watched process ends other agents' cards";
}

TEST(CleanupSweepChannel, ADaemonThreadsCardEndsWhenTheTerminalCodexThatShowedItEnds) {
    LoneSweep sweep;
    const auto daemonCard = [&](const std::string& id) -> SessionSnapshot& {
        SessionSnapshot& made = sweep.card(id, AgentActivity::idle, minutes(1), "codex");
        made.codexTerminalHook = true;
        made.codexDaemonHosted = true;
        made.cwd = "/work/" + id;
        return made;
    };
    for (const char* id : {"shown", "asking", "parked", "unseen"})
        daemonCard(id);
    daemonCard("resumed").providerSessionId = "thread-of-resumed";
    sweep.card("claude", AgentActivity::idle, minutes(1));
    sweep.store.sessions.at("parked").parked = true;
    sweep.protectedAsks = {"asking"};
    sweep.daemonTerminals = {{"shown", {10, {}}}, {"asking", {20, {}}}, {"thread-of-resumed", {30, {}}}};
    sweep.livePids = {10, 20, 30};

    // Found once, then only watched: a thread nothing shows is looked for again on every pass.
    sweep.channel->sweepClosedCodexTerminals();
    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_TRUE(sweep.removals().empty());
    EXPECT_EQ(sweep.terminalSearches,
              (std::vector<std::string>{"asking in /work/asking", "thread-of-resumed in /work/resumed",
                                        "shown in /work/shown", "unseen in /work/unseen",
                                        "unseen in /work/unseen"}));

    // The terminals end: the cards they showed go, but one still asking stays until its ask is settled.
    sweep.livePids = {};
    sweep.daemonTerminals.clear();
    sweep.channel->sweepClosedCodexTerminals();
    using Removal = std::pair<std::string, StatusRemovalReason>;
    EXPECT_EQ(sweep.removals(), (std::vector<Removal>{{"resumed", StatusRemovalReason::sessionDied},
                                                      {"shown", StatusRemovalReason::sessionDied}}));
    EXPECT_EQ(sweep.logLines.back(), "🧹 terminal Codex ended, removed daemon thread session=shown pid=10");
    sweep.protectedAsks.clear();
    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_EQ(sweep.removals().back(), (Removal{"asking", StatusRemovalReason::sessionDied}));
    EXPECT_TRUE(sweep.store.sessions.contains("unseen") && sweep.store.sessions.contains("parked"));

    // A card that stops being a daemon thread's forgets its old terminal: hosted again and shown by
    // another, the first one's end does not count.
    daemonCard("moved");
    sweep.daemonTerminals = {{"moved", {40, {}}}};
    sweep.livePids = {40};
    sweep.channel->sweepClosedCodexTerminals();
    sweep.store.sessions.at("moved").codexDaemonHosted = false;
    sweep.livePids.clear();
    sweep.channel->sweepClosedCodexTerminals();
    sweep.store.sessions.at("moved").codexDaemonHosted = true;
    sweep.daemonTerminals = {{"moved", {41, {}}}};
    sweep.livePids = {41};
    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_TRUE(sweep.store.sessions.contains("moved"));
}

// The label comes from the environment of the real process the terminal Codex is; it is saved with the card,
// since no hook may come after it to save it.
TEST(CleanupSweepChannel, ADaemonThreadsCardTakesItsTerminalsProgramAndTheLabelIsSaved) {
    const TemporaryDirectory folder("vidav-daemon-label");
    ChildProcess inTmux({"/bin/sleep", "60"}, {"TERM_PROGRAM=tmux"}, folder.path(),
                        folder.path() / "tmux.out");
    ChildProcess plain({"/bin/sleep", "60"}, {"TERM=xterm"}, folder.path(), folder.path() / "plain.out");
    ASSERT_TRUE(inTmux.running() && plain.running());
    LoneSweep sweep;
    for (const char* id : {"in-tmux", "plain"}) {
        SessionSnapshot& made = sweep.card(id, AgentActivity::idle, minutes(1), "codex");
        made.codexTerminalHook = true;
        made.codexDaemonHosted = true;
        made.cwd = "/work";
    }
    sweep.daemonTerminals = {{"in-tmux", {inTmux.pid(), {}}}, {"plain", {plain.pid(), {}}}};
    sweep.livePids = {inTmux.pid(), plain.pid()};

    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_EQ(sweep.store.sessions.at("in-tmux").termApp, "tmux");
    EXPECT_EQ(sweep.store.sessions.at("plain").termApp, std::nullopt);
    EXPECT_EQ(sweep.chores.saves, 1);
    // Held, so not given or saved again; a hook that forgets it has it given and saved once more, from the
    // environment read the first time (the sweep still counts the process live; its environment is gone).
    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_EQ(sweep.chores.saves, 1);
    inTmux.stop();
    sweep.store.sessions.at("in-tmux").termApp.reset();
    sweep.channel->sweepClosedCodexTerminals();
    EXPECT_EQ(sweep.store.sessions.at("in-tmux").termApp, "tmux");
    EXPECT_EQ(sweep.chores.saves, 2);
}

TEST(CleanupSweepChannel, ArchivedCardsExpireOnlyInsideTheRetentionsRange) {
    struct Case {
        long long retention;
        bool expires;
    };
    for (const Case& c :
         std::vector<Case>{{0, false}, {-1, false}, {24, true}, {26, false}, {1'000'001, false}}) {
        LoneSweep sweep;
        sweep.settings.setValue("archiveRetentionHours", c.retention);
        SessionSnapshot& old = sweep.card("old", AgentActivity::idle, hours(30));
        old.archived = true;
        old.archivedAt = sweep.queue.now() - hours(25);
        sweep.card("undated", AgentActivity::idle, hours(3000)).archived = true;
        sweep.card("shown", AgentActivity::idle, hours(3000)).archivedAt = sweep.queue.now() - hours(3000);

        sweep.channel->sweepArchiveRetention();
        using Removal = std::pair<std::string, StatusRemovalReason>;
        std::vector<Removal> expected;
        if (c.expires)
            expected.emplace_back("old", StatusRemovalReason::archiveExpired);
        EXPECT_EQ(sweep.removals(), expected) << c.retention;
    }
}

TEST(CleanupSweepChannel, AQuietAppTurnEndsByItsRecordsOrItsSilenceAndTheRecordsAreReadOncePerActivity) {
    LoneSweep sweep;
    const TimePoint now = sweep.queue.now();
    sweep.appCard("recorded", seconds(5));
    sweep.appCard("recorded-early", seconds(5));
    sweep.appCard("silent", seconds(31));
    sweep.appCard("fresh", seconds(2));
    sweep.appCard("unwatched", seconds(31));
    sweep.appCard("in-a-tool", seconds(31)).currentTool = "Bash";
    sweep.card("terminal", AgentActivity::working, seconds(31));
    sweep.watched = {"recorded", "recorded-early", "silent", "fresh", "in-a-tool", "terminal"};
    std::vector<std::string> reads;
    sweep.channel->setFinishedTurnReader(
        [&](const std::string& sessionId, const SessionSnapshot& card) -> std::optional<TimePoint> {
            reads.push_back(sessionId);
            if (sessionId == "recorded")
                return card.lastActivity - milliseconds(500);
            if (sessionId == "recorded-early")
                return card.lastActivity - seconds(2);
            return std::nullopt;
        });

    sweep.channel->sweepNativeAppTurnEnds();
    const StatusInput idleReading = StatusInput::witnessSample({WitnessSample::PaneStatus::idle, true});
    using Fed = std::pair<std::string, StatusInput>;
    EXPECT_EQ(sweep.store.statusInputs,
              (std::vector<Fed>{{"recorded", idleReading}, {"silent", idleReading}}));
    EXPECT_EQ(reads, (std::vector<std::string>{"recorded", "recorded-early", "silent"}));

    sweep.channel->sweepNativeAppTurnEnds();
    EXPECT_EQ(reads.size(), 3u) << "an unchanged activity is answered from what was read";
    sweep.store.sessions.at("recorded-early").lastActivity = now - seconds(4);
    sweep.channel->sweepNativeAppTurnEnds();
    EXPECT_EQ(reads.back(), "recorded-early");
    EXPECT_EQ(reads.size(), 4u);
    EXPECT_TRUE(sweep.store.removals.empty());
}

TEST(CleanupSweepChannel, QoderAndCodeBuddyTurnsEndByTheLastFinishedTurnOfTheirTranscripts) {
    // The agents' own transcripts under the home, as each store keeps them for the card's folder; the last
    // turn of each ended (Qoder's "Stop" hook at 10:00:06, CodeBuddy's completed reply at 10:00:09.5).
    const std::string cwd = "/work/app";
    const auto place = [&](const std::string& fixture, const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, readFile(std::filesystem::path(paths::ownFixtures) / fixture));
    };
    place("qoder/transcript.jsonl", testHome() / ".qoder/projects/-work-app/q1.jsonl");
    place("qoder/transcript.jsonl", testHome() / ".qoder/projects/-work-app/transcript/q2.jsonl");
    place("codebuddy/transcript.jsonl", testHome() / ".codebuddy/projects/work-app/c1.jsonl");
    const TimePoint qoderStop = *parseISO8601("2026-12-17T10:00:06Z");
    const TimePoint codeBuddyReply = TimePoint(milliseconds(1765965609500));

    struct Case {
        const char* name;
        std::string id;
        std::string source;
        std::string bundle;
        TimePoint finished;
        /// How long before (negative: after) the finished turn the card's last activity was.
        Duration activityBefore;
        bool ended;
    };
    const Case cases[] = {
        {"Qoder finished after the activity", "q1", "qoder", "com.qoder.ide", qoderStop, milliseconds(500),
         true},
        {"Qoder in its transcript folder", "q2", "qoder", "com.qoder.ide", qoderStop, milliseconds(500),
         true},
        {"Qoder finished just before", "q1", "qoder", "com.qoder.ide", qoderStop, -milliseconds(500), true},
        {"Qoder finished long before", "q1", "qoder", "com.qoder.ide", qoderStop, -seconds(2), false},
        {"CodeBuddy finished after the activity", "c1", "codebuddy", "com.tencent.codebuddy", codeBuddyReply,
         milliseconds(500), true},
        {"CodeBuddy finished long before", "c1", "codebuddy", "com.tencent.codebuddy", codeBuddyReply,
         -seconds(2), false},
        {"no transcript", "q3", "qoder", "com.qoder.ide", qoderStop, milliseconds(500), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LoneSweep sweep;
        const TimePoint lastActivity = each.finished - each.activityBefore;
        // Quiet for 5 seconds: the records are asked, the silence alone would not end the turn.
        sweep.queue.advance(lastActivity + seconds(5) - sweep.queue.now());
        SessionSnapshot& card = sweep.card(each.id, AgentActivity::working, seconds(5), each.source);
        card.termBundleId = each.bundle;
        card.cwd = cwd;
        ASSERT_TRUE(card.isNativeAppMode());
        sweep.watched = {each.id};

        sweep.channel->sweepNativeAppTurnEnds();
        const StatusInput idleReading = StatusInput::witnessSample({WitnessSample::PaneStatus::idle, true});
        using Fed = std::pair<std::string, StatusInput>;
        std::vector<Fed> expected;
        if (each.ended)
            expected.emplace_back(each.id, idleReading);
        EXPECT_EQ(sweep.store.statusInputs, expected);
    }

    // The command-line Qoder reads the same store; an agent without records says nothing.
    SessionSnapshot cli(std::nullopt, VidavClock::system());
    cli.source = "qoder-cli";
    cli.cwd = cwd;
    EXPECT_EQ(CleanupSweepChannel::finishedTurnFromRecords("q1", cli), qoderStop);
    cli.source = "cursor";
    EXPECT_EQ(CleanupSweepChannel::finishedTurnFromRecords("q1", cli), std::nullopt);
    cli.source = "qoder";
    cli.cwd.reset();
    EXPECT_EQ(CleanupSweepChannel::finishedTurnFromRecords("q1", cli), std::nullopt) << "no folder, no store";
}

TEST(CleanupSweepChannel, BackgroundTasksCloseOnlyPastTheGraceForALocalAgentWithoutALiveChild) {
    LoneSweep sweep;
    const TimePoint now = sweep.queue.now();
    const auto withTask = [&](const std::string& id, std::optional<std::int32_t> pid, Duration startedAgo) {
        SessionSnapshot& card = sweep.card(id, AgentActivity::workingBackground, seconds(1));
        card.cliPid = pid;
        card.backgroundTasks = {BackgroundTask{.toolUseId = "t-" + id, .startedAt = now - startedAgo}};
        return &card;
    };
    withTask("dead", 100, seconds(20));
    withTask("live-child", 101, seconds(20));
    withTask("young", 102, seconds(5));
    withTask("pidless", std::nullopt, seconds(20));
    withTask("remote", 103, seconds(20))->remoteHostId = "devbox";
    sweep.agentsWithLiveChildren = {101};

    sweep.channel->sweepBackgroundShells();
    EXPECT_TRUE(sweep.store.sessions.at("dead").backgroundTasks.empty());
    for (const char* id : {"live-child", "young", "pidless", "remote"})
        EXPECT_EQ(sweep.store.sessions.at(id).backgroundTasks.size(), 1u) << id;
    EXPECT_EQ(sweep.store.writes, 1) << "only the changed card is written";
    EXPECT_EQ(sweep.childChecks, (std::vector<std::int32_t>{100, 101}));
    EXPECT_TRUE(sweep.store.statusInputs.empty()) << "the ledger is closed without the driver's side effects";
}

TEST(CleanupSweepChannel, CardsOfAQuitHostApplicationGoAsDiedUnlessTheyStillHoldSomething) {
    LoneSweep sweep;
    sweep.appCard("app", seconds(1));
    sweep.appCard("asking", seconds(1));
    sweep.appCard("archived", seconds(1)).archived = true;
    sweep.appCard("sealed", seconds(1)).exitSealed = true;
    sweep.card("terminal", AgentActivity::working, seconds(1)).termBundleId = cursorAppBundle;
    sweep.protectedAsks = {"asking"};
    EXPECT_TRUE(sweep.channel->runningBundleIds().empty()) << "no index of running applications here";

    sweep.channel->setRunningBundleIdsOverride(std::set<std::string>{cursorAppBundle});
    sweep.channel->sweepRunningApplications(sweep.channel->runningBundleIds());
    EXPECT_TRUE(sweep.store.removals.empty());

    sweep.channel->setRunningBundleIdsOverride(std::nullopt);
    sweep.channel->sweepRunningApplications(sweep.channel->runningBundleIds());
    using Removal = std::pair<std::string, StatusRemovalReason>;
    EXPECT_EQ(sweep.removals(), (std::vector<Removal>{{"app", StatusRemovalReason::sessionDied}}));
}

TEST(CleanupSweepChannel, ThePassRunsEveryThreeSecondsFromItsStartUntilStoppedOrTheApplicationGoes) {
    LoneSweep sweep;
    int passes = 0;
    sweep.channel->start([&] { ++passes; });
    sweep.channel->start([&] { passes += 100; });
    sweep.queue.advance(CleanupSweepChannel::interval * 3 - milliseconds(1));
    EXPECT_EQ(passes, 2);
    sweep.queue.advance(milliseconds(1));
    EXPECT_EQ(passes, 3) << "a second start leaves the running timer alone";

    sweep.channel->stop();
    EXPECT_FALSE(sweep.channel->running());
    sweep.queue.advance(minutes(1));
    EXPECT_EQ(passes, 3);

    sweep.channel->start([&] { ++passes; });
    EXPECT_TRUE(sweep.channel->running());
    sweep.queue.advance(CleanupSweepChannel::interval);
    EXPECT_EQ(passes, 4);
    *sweep.alive = false;
    sweep.queue.advance(minutes(1));
    EXPECT_EQ(passes, 4);
}

} // namespace
} // namespace vidav::testing
