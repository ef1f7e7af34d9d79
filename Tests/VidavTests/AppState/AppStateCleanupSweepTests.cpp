// The cleanup sweep over a real AppState: the order of its steps as recording stand-ins see them, and the
// removals it decides by time, by host application and by archive age.
#include "../Jump/FakeWorkspace.h"
#include "AppStateTestSupport.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;
using SweepCalls = std::shared_ptr<std::vector<std::string>>;

struct SweepRecordingVisibility : SessionVisibility {
    SweepCalls calls;
    explicit SweepRecordingVisibility(SweepCalls calls) : calls(std::move(calls)) {}
};

struct SweepRecordingChat : DesktopChatHosts {
    SweepCalls calls;
    explicit SweepRecordingChat(SweepCalls calls) : calls(std::move(calls)) {}
    void integrateVirareCloudTasks(TimePoint) override { calls->push_back("integrateVirareCloudTasks"); }
    void reconcileClaudeWindowObserver(TimePoint) override {
        calls->push_back("reconcileClaudeWindowObserver");
    }
};

struct SweepRecordingWitness : HerdrWitnessSubscriber {
    SweepCalls calls;
    SweepRecordingWitness(Options options, SweepCalls calls)
        : HerdrWitnessSubscriber(std::move(options)), calls(std::move(calls)) {}
    void noteCapturedPane(const std::string& sessionId, const std::string& paneID) override {
        calls->push_back("noteCapturedPane " + sessionId + " " + paneID);
    }
};

struct SweepFixture {
    /// The desktop's running applications the state is built with; none without.
    std::shared_ptr<RunningBundleIdentifierIndex> runningApplications;
    SweepCalls calls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<SweepRecordingVisibility> visibility = std::make_shared<SweepRecordingVisibility>(calls);
    AppStateFixture app{[this](AppStateServices& services) {
        services.visibility = visibility;
        services.desktopChat = std::make_shared<SweepRecordingChat>(calls);
        // The presence tick looks up the store's newest log when the chat integration is on.
        ClaudechatReadCycle::Store store;
        store.reader = std::make_shared<SystemClaudechatStoreReader>(std::filesystem::path("/nonexistent"));
        store.newestLogMtime = [this]() -> std::optional<TimePoint> {
            calls->push_back("integrateClaudechatPresence");
            return std::nullopt;
        };
        services.claudechatStore = std::move(store);
        services.herdrSubscribers = [this](HerdrWitnessSubscriber::Options options) {
            return std::make_shared<SweepRecordingWitness>(std::move(options), calls);
        };
        services.runningApplications = runningApplications;
    }};

    /// The threads the running Codex processes are said to hold open.
    std::set<std::string> heldThreads;

    explicit SweepFixture(std::shared_ptr<RunningBundleIdentifierIndex> running = nullptr)
        : runningApplications(std::move(running)) {
        state().restoreChannel().setReaders(
            [this] {
                calls->push_back("codexEvidence");
                return CodexLiveThreadEvidence{{}, heldThreads, {}};
            },
            {});
    }

    AppState& state() { return *app.state; }

    /// An idle card last active `idleFor` ago.
    SessionSnapshot& idleCard(const std::string& id, Duration idleFor, const std::string& source = "claude") {
        SessionSnapshot& card = app.addCard(id, AgentActivity::idle);
        card.source = source;
        card.lastActivity = app.clock.now() - idleFor;
        return card;
    }

    std::vector<std::string> takeCalls() { return std::exchange(*calls, {}); }

    bool logged(const std::string& line) const {
        return std::ranges::find(app.logLines, "AppState: " + line) != app.logLines.end();
    }
};

TEST(CleanupSweep, TheTimerRunsTheStepsInTheirOrder) {
    SweepFixture sweep;
    sweep.app.settings.setValue("cli_enabled_claudechat", true);
    SessionSnapshot& paned = sweep.idleCard("paned", seconds(5));
    paned.capturedEnvironment = {{"HERDR_PANE_ID", "p-7"}, {"HERDR_SOCKET_PATH", "/run/herdr.sock"}};
    sweep.idleCard("codex-term", minutes(20), "codex");
    sweep.heldThreads = {"codex-term"};
    sweep.state().codexRestoreProof().setTrial("elsewhere", sweep.app.clock.now());
    sweep.app.settings.setValue("sessionTimeout", 15);

    sweep.state().startSessionDiscovery();
    sweep.takeCalls();
    sweep.app.queue.advance(seconds(3));

    EXPECT_EQ(sweep.takeCalls(),
              (std::vector<std::string>{"noteCapturedPane paned p-7", "integrateVirareCloudTasks",
                                        "integrateClaudechatPresence", "reconcileClaudeWindowObserver",
                                        "codexEvidence"}))
        << "the Codex evidence is read for the idle timeout, after the other steps";
    EXPECT_TRUE(sweep.state().codexRestoreProof().trials().empty())
        << "the trial of a card that is gone ends";
    EXPECT_EQ(sweep.state().herdr().witnessSocketEnvironments(),
              (std::vector<std::map<std::string, std::string>>{paned.capturedEnvironment}));
    EXPECT_TRUE(sweep.state().cards().contains("codex-term"));
    sweep.state().stopSessionDiscovery();
}

TEST(CleanupSweep, ATickThatChangesNoCardTellsTheObserversNothing) {
    SweepFixture sweep;
    for (int index = 0; index < 200; ++index)
        sweep.idleCard("idle-" + std::to_string(index), minutes(2));
    sweep.state().startSessionDiscovery();
    sweep.app.drainTold();
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        sweep.app.queue.advance(seconds(3));
        EXPECT_EQ(sweep.app.drainTold(), std::vector<AppStateField>{})
            << "every observer (the panel's view among them) would redraw 200 cards for nothing";
    }

    // A card the tick does change is told: its flare has outlived its time and it comes to rest.
    sweep.state().updateSessions([&](SessionMap& cards) {
        SessionSnapshot& flare = cards.at("idle-7");
        flare.status = AgentActivity::finishedFlare;
        flare.enteredBucketAt = sweep.app.clock.now() - minutes(11);
    });
    sweep.app.drainTold();
    sweep.app.queue.advance(seconds(3));
    const auto told = sweep.app.drainTold();
    EXPECT_NE(std::ranges::find(told, AppStateField::sessions), told.end());
    EXPECT_EQ(sweep.state().cards().at("idle-7").status, AgentActivity::idle);
    sweep.state().stopSessionDiscovery();
}

TEST(CleanupSweep, WithoutVirareOrChatTheirStepsStayQuiet) {
    SweepFixture sweep;
    sweep.app.settings.setValue("cli_enabled_virare", false);
    sweep.app.settings.setValue("cli_enabled_claudechat", false);
    sweep.state().cleanupIdleSessions();
    const auto calls = sweep.takeCalls();
    EXPECT_EQ(std::ranges::count(calls, std::string("integrateVirareCloudTasks")), 0);
    EXPECT_EQ(std::ranges::count(calls, std::string("integrateClaudechatPresence")), 0);
    EXPECT_FALSE(sweep.state().claudechatReadCycle().consumers()) << "the presence tick never ran";
    EXPECT_EQ(std::ranges::count(calls, std::string("reconcileClaudeWindowObserver")), 1)
        << "the observer always";

    sweep.idleCard("chat", seconds(1), "claudechat");
    sweep.state().cleanupIdleSessions();
    EXPECT_EQ(sweep.state().claudechatReadCycle().consumers(), ClaudeStoreReadConsumers{})
        << "a chat card on the panel keeps the step running: it finds nobody who wants a read";
    EXPECT_FALSE(sweep.state().cards().contains("chat")) << "with the chat integration off the card retires";
}

TEST(CleanupSweep, TheIdleTimeoutRemovesByTheSettingAndTheUnwatchedFloor) {
    struct Case {
        const char* name;
        JSONValue timeout;
        Duration idleFor;
        bool stays;
        const char* logLine;
    };
    const std::vector<Case> cases{
        {"timeout 5, idle 4:59", 5, minutes(4) + seconds(59), true, nullptr},
        {"timeout 5, idle 5:00", 5, minutes(5), false, "idle=5m timeout=5m"},
        {"timeout off, idle 9:59", 0, minutes(9) + seconds(59), true, nullptr},
        {"timeout off, idle 10:00", 0, minutes(10), false, "idle=10m timeout=0m"},
        {"negative timeout, idle 10:00", -3, minutes(10), false, "idle=10m timeout=-3m"},
        {"no number, idle 10:00", "soon", minutes(10), false, "idle=10m timeout=0m"},
        {"never set: 360, the floor first", nullptr, minutes(10), false, "idle=10m timeout=360m"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SweepFixture sweep;
        if (!each.timeout.is_null())
            sweep.app.settings.setValue("sessionTimeout", each.timeout);
        sweep.idleCard("s", each.idleFor);
        sweep.state().cleanupIdleSessions();
        EXPECT_EQ(sweep.state().cards().contains("s"), each.stays);
        if (each.logLine) {
            EXPECT_TRUE(sweep.logged(std::string("idle sweep removed session=s ") + each.logLine))
                << ::testing::PrintToString(sweep.app.logLines);
        }
    }
}

TEST(CleanupSweep, ExemptCardsOutliveAnyIdleness) {
    SweepFixture sweep;
    sweep.app.settings.setValue("sessionTimeout", 1);
    sweep.app.settings.setValue("archiveRetentionHours", 0);
    const Duration long_ = hours(100);
    sweep.idleCard("parked", long_).parked = true;
    sweep.idleCard("done", long_).manuallyDone = true;
    sweep.idleCard("sealed", long_).exitSealed = true;
    sweep.idleCard("archived", long_).archived = true;
    sweep.idleCard("census", long_).claudeAgentListOnly = true;
    sweep.idleCard("virare", long_, "virare");
    // A chat card goes by its conversation's age, not by the idle timeout: this one's chat is current.
    sweep.idleCard("chat", long_, "claudechat").claudechatLastActivityAt = sweep.app.clock.now();
    SessionSnapshot& stall = sweep.idleCard("stall", long_);
    stall.isTombstone = true;
    stall.limitStall = LimitStall{};
    sweep.idleCard("working", long_).status = AgentActivity::working;
    SessionSnapshot& oldTombstone = sweep.idleCard("tombstone", long_);
    oldTombstone.isTombstone = true;

    sweep.state().cleanupIdleSessions();
    for (const char* id :
         {"parked", "done", "sealed", "archived", "census", "virare", "chat", "stall", "working"})
        EXPECT_TRUE(sweep.state().cards().contains(id)) << id;
    EXPECT_FALSE(sweep.state().cards().contains("tombstone")) << "a tombstone without a stall is not exempt";
}

TEST(CleanupSweep, ALocalCodexTerminalCardGoesOnlyByTheTimeoutAndNotWhileRestoredOrProvenLive) {
    SweepFixture sweep;
    for (const char* id : {"plain", "restored", "live"})
        sweep.idleCard(id, minutes(20), "codex");
    sweep.state().codexRestoreProof().setTrial("restored", sweep.app.clock.now());
    sweep.heldThreads = {"live"};

    sweep.app.settings.setValue("sessionTimeout", 0);
    sweep.state().cleanupIdleSessions();
    EXPECT_EQ(sweep.state().cards().size(), 3u) << "the unwatched floor does not apply to them";

    sweep.app.settings.setValue("sessionTimeout", 15);
    sweep.state().cleanupIdleSessions();
    EXPECT_FALSE(sweep.state().cards().contains("plain"));
    EXPECT_TRUE(sweep.state().cards().contains("restored"));
    EXPECT_TRUE(sweep.state().cards().contains("live"));
}

TEST(CleanupSweep, ArchivedCardsExpireAfterTheRetention) {
    SweepFixture sweep;
    const auto archivedAgo = [&](const std::string& id, Duration ago) {
        SessionSnapshot& card = sweep.idleCard(id, seconds(1));
        card.archived = true;
        card.archivedAt = sweep.app.clock.now() - ago;
    };
    archivedAgo("expired", hours(168) + seconds(1));
    archivedAgo("kept", hours(167));
    sweep.idleCard("undated", hours(1000)).archived = true;

    sweep.app.settings.setValue("archiveRetentionHours", 0);
    sweep.state().cleanupIdleSessions();
    EXPECT_EQ(sweep.state().cards().size(), 3u) << "0 keeps them for ever";

    sweep.app.settings.removeValue("archiveRetentionHours");
    sweep.state().cleanupIdleSessions();
    EXPECT_FALSE(sweep.state().cards().contains("expired"));
    EXPECT_TRUE(sweep.logged("retention swept archived session=expired"));
    EXPECT_TRUE(sweep.state().cards().contains("kept"));
    EXPECT_TRUE(sweep.state().cards().contains("undated"));

    sweep.app.settings.setValue("archiveRetentionHours", 9'000'000'000'000'000'000LL);
    sweep.app.clock.advance(hours(1));
    sweep.state().cleanupIdleSessions();
    EXPECT_TRUE(sweep.state().cards().contains("kept")) << "a retention beyond the clock keeps them";
}

TEST(CleanupSweep, HostApplicationsAndTheIdlePanelReasonFollowTheRunningApplications) {
    SweepFixture sweep;
    sweep.app.settings.setValue("cli_enabled_virare", false);
    const auto cursorCard = [&](const std::string& id) -> SessionSnapshot& {
        SessionSnapshot& card = sweep.app.addCard(id, AgentActivity::working);
        card.source = "cursor";
        card.termBundleId = "com.todesktop.230313mzl4w4u92";
        return card;
    };
    cursorCard("app");
    cursorCard("archived").archived = true;
    cursorCard("sealed").exitSealed = true;
    SessionSnapshot& guessed = cursorCard("guessed");
    guessed.codexAppBundleIsProcessGuess = true;
    guessed.cliPid = static_cast<std::int32_t>(::getpid());
    cursorCard("asking");
    HeldConnection held;
    JSONValue protectedAsk{{"hook_event_name", "PermissionRequest"},
                           {"tool_name", "Bash"},
                           {"tool_use_id", "t1"},
                           {"session_id", "asking"},
                           {"_codex_terminal_ask", true}};
    sweep.state().permissionQueue().emplace_back(parseHookEvent(protectedAsk), held.channel(), "held", true);
    SessionSnapshot& terminal = sweep.app.addCard("terminal", AgentActivity::working);
    terminal.termBundleId = "com.todesktop.230313mzl4w4u92";

    sweep.state().cleanupSweep().setRunningBundleIdsOverride(
        std::set<std::string>{"com.todesktop.230313mzl4w4u92", "com.anthropic.claudefordesktop"});
    sweep.state().cleanupIdleSessions();
    EXPECT_EQ(sweep.state().cards().size(), 6u);
    EXPECT_TRUE(sweep.state().claudeDesktopRunning());
    EXPECT_EQ(sweep.state().idlePanelReason(), IdlePanelReason::claudeAppNotWatched);

    sweep.app.settings.setValue("cli_enabled_virare", true);
    sweep.state().cleanupIdleSessions();
    EXPECT_EQ(sweep.state().idlePanelReason(), IdlePanelReason::nothingRunning) << "Virare watches the app";

    sweep.state().cleanupSweep().setRunningBundleIdsOverride(std::set<std::string>{});
    sweep.state().cleanupIdleSessions();
    EXPECT_FALSE(sweep.state().claudeDesktopRunning());
    EXPECT_FALSE(sweep.state().cards().contains("app")) << "its host application quit";
    for (const char* id : {"archived", "sealed", "guessed", "asking", "terminal"})
        EXPECT_TRUE(sweep.state().cards().contains(id)) << id;

    sweep.state().cleanupSweep().setRunningBundleIdsOverride(std::nullopt);
    sweep.state().cleanupIdleSessions();
    EXPECT_FALSE(sweep.state().claudeDesktopRunning()) << "no index here: nothing runs";
}

/// The bundle of an application that hosts its own agent ("cursor"): its cards are in native-app mode.
constexpr const char* cursorBundle = "com.todesktop.230313mzl4w4u92";

TEST(CleanupSweep, TheDesktopsRunningApplicationsKeepTheirCardsAndLetThemTakeOverFinds) {
    // A card in the cursor app's own window; a session of the same agent and folder is found. The desktop
    // reports the applications of each case: the pass keeps the card only while its app runs, and the find
    // folds into it only then.
    struct Case {
        const char* name;
        std::vector<std::string> running;
        bool cardStays;
        bool chatAppRuns;
    };
    const Case cases[] = {
        {"its app runs", {"XTerm", cursorBundle}, true, false},
        {"only the chat app runs", {"com.anthropic.claudefordesktop"}, false, true},
        {"nothing runs", {}, false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        FakeWorkspace desktop;
        for (std::size_t at = 0; at < each.running.size(); ++at)
            desktop.applications.push_back({.pid = static_cast<std::int32_t>(100 + at),
                                            .bundleIdentifier = each.running[at],
                                            .regular = true});
        SweepFixture sweep(std::make_shared<RunningBundleIdentifierIndex>(desktop));
        sweep.app.settings.setValue("cli_enabled_virare", false);
        SessionSnapshot& card = sweep.app.addCard("app", AgentActivity::working);
        card.source = "cursor";
        card.cwd = "/work/app";
        card.termBundleId = cursorBundle;

        DiscoveredSession found;
        found.sessionId = "found";
        found.source = "cursor";
        found.cwd = "/work/app";
        found.model = "cursor-fast";
        found.modifiedAt = sweep.app.clock.now();
        sweep.state().discoveryChannel().integrate({found});
        EXPECT_EQ(sweep.state().cards().contains("found"), !each.cardStays)
            << "a card whose app runs takes the find over; else the find is a card of its own";
        EXPECT_EQ(sweep.state().cards().at("app").model == "cursor-fast", each.cardStays);

        sweep.state().cleanupIdleSessions();
        EXPECT_EQ(sweep.state().cards().contains("app"), each.cardStays);
        EXPECT_EQ(sweep.state().claudeDesktopRunning(), each.chatAppRuns);
        EXPECT_EQ(desktop.applicationReads, 1) << "the desktop is read once while it reports no change";

        // The app quits: the desktop says its applications changed, and the next pass takes the card.
        desktop.applications.clear();
        desktop.changed = true;
        sweep.state().cleanupIdleSessions();
        EXPECT_FALSE(sweep.state().cards().contains("app"));
        EXPECT_FALSE(sweep.state().claudeDesktopRunning());
    }
}

TEST(CleanupSweep, EachStepSeesACardThatChangedIntoOrOutOfTheKindItWalks) {
    // Each case makes its card, lets one pass find the card's kinds and leave it, changes the card through
    // the store in one way the kinds read, and looks at what the next pass did with it. A card that left a
    // kind is given, after the change, what would have made the step take it had it stayed.
    struct Case {
        const char* name;
        std::function<void(SweepFixture&)> make;
        std::function<void(TimePoint now, SessionSnapshot&)> change;
        std::function<void(SweepFixture&)> then;
        bool stays;
    };
    const auto cursorCard = [](SweepFixture& sweep) -> SessionSnapshot& {
        SessionSnapshot& card = sweep.idleCard("c", seconds(1), "cursor");
        card.status = AgentActivity::working;
        card.termBundleId = cursorBundle;
        return card;
    };
    const auto codexCard = [](SweepFixture& sweep, const char* tty) -> SessionSnapshot& {
        SessionSnapshot& card = sweep.idleCard("c", seconds(1), "codex");
        card.status = AgentActivity::working;
        card.ttyPath = tty;
        return card;
    };
    const std::vector<Case> cases{
        {"idle: a card marked done is taken back",
         [](SweepFixture& sweep) { sweep.idleCard("c", minutes(20)).manuallyDone = true; },
         [](TimePoint, SessionSnapshot& card) { card.manuallyDone = false; }, nullptr, false},
        {"idle: an idle card's last activity moves back",
         [](SweepFixture& sweep) { sweep.idleCard("c", minutes(1)); },
         [](TimePoint now, SessionSnapshot& card) { card.lastActivity = now - minutes(20); }, nullptr, false},
        {"idle: a Codex card idle long is parked",
         [](SweepFixture& sweep) { sweep.idleCard("c", minutes(20), "codex"); },
         [](TimePoint, SessionSnapshot& card) { card.parked = true; },
         [](SweepFixture& sweep) { sweep.app.settings.setValue("sessionTimeout", 15); }, true},
        {"archive: a card is archived long ago",
         [](SweepFixture& sweep) { sweep.idleCard("c", seconds(1)).status = AgentActivity::working; },
         [](TimePoint now, SessionSnapshot& card) {
             card.archived = true;
             card.archivedAt = now - hours(200);
         },
         nullptr, false},
        {"archive: a card archived long ago is unarchived",
         [](SweepFixture& sweep) {
             sweep.app.settings.setValue("archiveRetentionHours", 0);
             SessionSnapshot& card = sweep.idleCard("c", seconds(1));
             card.status = AgentActivity::working;
             card.archived = true;
             card.archivedAt = sweep.app.clock.now() - hours(200);
         },
         [](TimePoint, SessionSnapshot& card) { card.archived = false; },
         [](SweepFixture& sweep) { sweep.app.settings.setValue("archiveRetentionHours", 168); }, true},
        {"host: a native-app card is unarchived",
         [&](SweepFixture& sweep) { cursorCard(sweep).archived = true; },
         [](TimePoint, SessionSnapshot& card) { card.archived = false; }, nullptr, false},
        {"host: a card is told its host application",
         [&](SweepFixture& sweep) { cursorCard(sweep).termBundleId.reset(); },
         [](TimePoint, SessionSnapshot& card) { card.termBundleId = cursorBundle; }, nullptr, false},
        {"host: a native-app card becomes a terminal one",
         [&](SweepFixture& sweep) {
             cursorCard(sweep);
             sweep.state().cleanupSweep().setRunningBundleIdsOverride(std::set<std::string>{cursorBundle});
         },
         [](TimePoint, SessionSnapshot& card) { card.source = "claude"; },
         [](SweepFixture& sweep) {
             sweep.state().cleanupSweep().setRunningBundleIdsOverride(std::set<std::string>{});
         },
         true},
        {"Codex terminal: the card's terminal becomes a pseudo-terminal that is gone",
         [&](SweepFixture& sweep) { codexCard(sweep, "/dev/tty63"); },
         [](TimePoint, SessionSnapshot& card) { card.ttyPath = "/dev/pts/987654"; }, nullptr, false},
        {"Codex terminal: a card of another source becomes a Codex one",
         [&](SweepFixture& sweep) { codexCard(sweep, "/dev/pts/987654").source = "claude"; },
         [](TimePoint, SessionSnapshot& card) { card.source = "codex"; }, nullptr, false},
        {"Codex terminal: the card moves to a remote host, its terminal gone",
         [&](SweepFixture& sweep) { codexCard(sweep, "/dev/pts/ptmx"); },
         [](TimePoint, SessionSnapshot& card) {
             card.ttyPath = "/dev/pts/987654";
             card.remoteHostId = "build-box";
         },
         nullptr, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SweepFixture sweep;
        sweep.app.settings.setValue("sessionTimeout", 0);
        sweep.state().cleanupSweep().setRunningBundleIdsOverride(std::set<std::string>{});
        each.make(sweep);
        sweep.state().cleanupIdleSessions();
        ASSERT_TRUE(sweep.state().cards().contains("c")) << "the first pass leaves the card";
        sweep.state().cardStore().update({"c"}, [&](const std::string&, SessionSnapshot& card) {
            each.change(sweep.app.clock.now(), card);
        });
        if (each.then)
            each.then(sweep);
        sweep.state().cleanupIdleSessions();
        EXPECT_EQ(sweep.state().cards().contains("c"), each.stays);
    }

    // A card removed and made again under its key is judged as the new one.
    SweepFixture sweep;
    sweep.app.settings.setValue("sessionTimeout", 0);
    sweep.idleCard("c", minutes(1));
    sweep.state().cleanupIdleSessions();
    sweep.state().cardStore().remove("c", StatusRemovalReason::sessionEnded);
    sweep.state().cardStore().upsert("c", SessionSnapshot(std::nullopt, sweep.app.clock.clock()),
                                     [&](SessionSnapshot& card) {
                                         card.status = AgentActivity::idle;
                                         card.lastActivity = sweep.app.clock.now() - minutes(20);
                                     });
    sweep.state().cleanupIdleSessions();
    EXPECT_FALSE(sweep.state().cards().contains("c"));
}

TEST(CleanupSweep, TheHerdrRowsGivePaneNamesWrittenOnlyWhenTheyChange) {
    SweepFixture sweep;
    sweep.app.addCard("a").capturedEnvironment["HERDR_PANE_ID"] = "p1";
    sweep.app.addCard("b").capturedEnvironment["HERDR_PANE_ID"] = "p2";
    HerdrWitnessAgent built{.paneID = "p1", .paneName = "  build  "};
    HerdrWitnessAgent blank{.paneID = "p2", .paneName = "   "};
    sweep.state().herdr().applyWitnessEvent(HerdrWitnessSubscriber::Roster{{built, blank}});
    sweep.state().updateSessions([](SessionMap&) {});
    sweep.state().cleanupIdleSessions();
    EXPECT_EQ(sweep.state().panel().sessionPaneNames(), (std::map<std::string, std::string>{{"a", "build"}}));

    sweep.app.drainTold();
    sweep.state().cleanupIdleSessions();
    const auto told = sweep.app.drainTold();
    EXPECT_EQ(std::ranges::count(told, AppStateField::sessionWorkspaceLabels), 0) << "unchanged: not written";
    EXPECT_EQ(std::ranges::count(told, AppStateField::sessionPaneNames), 0);
}

} // namespace
} // namespace vidav::testing
