#include "AppStateTestSupport.h"
#include "TestSupport.h"
#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;
using Calls = std::shared_ptr<std::vector<std::string>>;

// Stand-ins that write every call into one shared list, so the order across services shows.

struct RecordingDiscovery : SessionDiscovery {
    Calls calls;
    bool watcherRunning = false;
    explicit RecordingDiscovery(Calls calls) : calls(std::move(calls)) {}
    void cleanupSweep() override { calls->push_back("cleanupSweep"); }
    void requestDiscoveryScan() override { calls->push_back("requestDiscoveryScan"); }
    bool projectsWatcherRunning() const override { return watcherRunning; }
    void startProjectsWatcher() override {
        calls->push_back("startProjectsWatcher");
        watcherRunning = true;
    }
    void tearDownProjectsWatcher() override {
        calls->push_back("tearDownProjectsWatcher");
        watcherRunning = false;
    }
    void cancelTasks() override { calls->push_back("cancelTasks"); }
};

struct RecordingCreatures : CreatureCast {
    Calls calls;
    std::set<std::string> sessionKeys;
    std::set<std::string> paneKeys;
    explicit RecordingCreatures(Calls calls) : calls(std::move(calls)) {}
    void pruneRules(const std::set<std::string>& liveSessionKeys, const std::set<std::string>& livePaneKeys,
                    TimePoint) override {
        calls->push_back("pruneRules");
        sessionKeys = liveSessionKeys;
        paneKeys = livePaneKeys;
    }
};

struct RecordingChatHosts : DesktopChatHosts {
    Calls calls;
    explicit RecordingChatHosts(Calls calls) : calls(std::move(calls)) {}
    void shutdownWindowObserver() override { calls->push_back("shutdownWindowObserver"); }
};

struct RecordingProcessMonitors : ProcessTracking {
    Calls calls;
    explicit RecordingProcessMonitors(Calls calls) : calls(std::move(calls)) {}
    void stopAllMonitors() override { calls->push_back("stopAllMonitors"); }
    /// The restore asks for a watch of every card it brings back.
    void tryMonitorSession(const std::string& sessionId) override {
        calls->push_back("monitor " + sessionId);
    }
};

struct AppStateObservationTest : ::testing::Test {
    TemporaryDirectory folder{"vidav-appstate-observation"};
    std::filesystem::path file = folder.path() / "sessions.json";
    Calls calls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordingDiscovery> discovery = std::make_shared<RecordingDiscovery>(calls);
    std::shared_ptr<RecordingCreatures> creatures = std::make_shared<RecordingCreatures>(calls);
    std::shared_ptr<RecordingChatHosts> chatHosts = std::make_shared<RecordingChatHosts>(calls);
    std::unique_ptr<AppStateFixture> fixture;

    void SetUp() override {
        SessionPersistence::setDefaultDirectoryOverride(folder.path());
        fixture = std::make_unique<AppStateFixture>([this](AppStateServices& services) {
            services.discovery = discovery;
            // Made on the main thread; it starts and stops on its own queue (the herdr tests look there).
            services.herdrSubscribers = [this](HerdrWitnessSubscriber::Options options) {
                calls->push_back("startWitnessSubscriber");
                return std::make_shared<HerdrWitnessSubscriber>(std::move(options));
            };
            services.creatures = creatures;
            services.desktopChat = chatHosts;
            services.processes = std::make_shared<RecordingProcessMonitors>(calls);
        });
    }
    void TearDown() override {
        fixture.reset();
        SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
    }
    AppState& state() { return *fixture->state; }
    std::vector<std::string> takeCalls() { return std::exchange(*calls, {}); }
};

TEST_F(AppStateObservationTest, StartAndStopRunTheFeedsInOrder) {
    {
        AppStateFixture previous;
        previous.addCard("kept").lastUserPrompt = "fix the build";
        previous.state->saveSessionsNow();
    }
    SessionNameStore::write({{"old", {"stale", std::nullopt, std::nullopt, kAppStateStart - days(31), {}}}},
                            fixture->settings);
    state().startSessionDiscovery();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"startWitnessSubscriber", "monitor kept", "pruneRules",
                                                     "requestDiscoveryScan", "startProjectsWatcher"}));
    EXPECT_TRUE(SessionNameStore::all(fixture->settings).empty()) << "names are pruned first";
    EXPECT_TRUE(state().claudeCensus().state().active);
    EXPECT_TRUE(state().claudeCensus().taskRunning()) << "the first census read starts with observation";
    EXPECT_TRUE(state().cleanupSweep().running());
    EXPECT_NE(state().herdr().witnessSubscriber(), nullptr);

    fixture->queue.advance(seconds(3));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"cleanupSweep"});
    fixture->queue.advance(seconds(3));
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"cleanupSweep"});

    // The restore rewrote the file; what follows must not write it again.
    std::filesystem::remove(file);
    state().scheduleSave();
    state().updateSessions([](SessionMap&) {});
    state().updatePillClock();
    state().stopSessionDiscovery();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"tearDownProjectsWatcher", "cancelTasks",
                                                     "shutdownWindowObserver", "stopAllMonitors"}));
    EXPECT_FALSE(state().claudeCensus().state().active);
    EXPECT_FALSE(state().cleanupSweep().running());
    EXPECT_FALSE(state().saveTimerArmed());
    EXPECT_FALSE(state().pillClockRunning());
    EXPECT_EQ(state().herdr().witnessSubscriber(), nullptr);
    fixture->queue.advance(seconds(30));
    EXPECT_TRUE(takeCalls().empty()) << "no sweep after the stop";
    EXPECT_FALSE(std::filesystem::exists(file)) << "the pending save is dropped";
}

TEST_F(AppStateObservationTest, ARunningWatcherIsNotStartedAgain) {
    discovery->watcherRunning = true;
    state().startSessionDiscovery();
    const auto started = takeCalls();
    EXPECT_EQ(std::count(started.begin(), started.end(), "startProjectsWatcher"), 0);
}

TEST_F(AppStateObservationTest, AnEmptyMissingOrCorruptFileRestoresNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;
    };
    const Case cases[] = {{"empty list", "[]"}, {"missing", std::nullopt}, {"corrupt", "{not json"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        if (each.contents)
            writeFile(file, *each.contents);
        SetUp();
        state().startSessionDiscovery();
        fixture->queue.advance(AppState::saveDelay);
        EXPECT_EQ(readFile(file), "[]") << "the restore runs in every case and saves what survived";
        EXPECT_TRUE(state().cards().empty());
        state().stopSessionDiscovery();
        fixture.reset();
    }
    // The corrupt file was kept aside, whole.
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with("sessions.json.corrupt-"))
            aside.push_back(readFile(entry.path()));
    }
    EXPECT_EQ(aside, std::vector<std::string>{"{not json"});
}

TEST_F(AppStateObservationTest, RestoredCardsComeBackAndLiveOnesStay) {
    {
        AppStateFixture previous;
        previous.addCard("kept").lastUserPrompt = "fix the build";
        previous.state->saveSessionsNow();
    }
    fixture->addCard("live");
    state().startSessionDiscovery();
    ASSERT_TRUE(state().cards().contains("kept"));
    EXPECT_EQ(state().cards().at("kept").lastUserPrompt, "fix the build");
    EXPECT_TRUE(state().cards().contains("live"));
}

TEST_F(AppStateObservationTest, RestoredCardsTakeTheNamesTheUserGaveThem) {
    {
        AppStateFixture previous;
        for (const char* id : {"named", "seat", "plain"}) {
            SessionSnapshot& card = previous.addCard(id);
            card.source = "claude";
            card.cwd = std::string("/home/dev/") + id;
            card.lastUserPrompt = "go on";
        }
        previous.state->saveSessionsNow();
    }
    // "named" was renamed itself; "seat" sits where a name was given before it started (no card of its
    // own recorded); "plain" has no name. A card that was never restored keeps what it has.
    SessionNameStore::write({{"claude|/home/dev/named", {"Checkout flow", {}, {}, kAppStateStart, "named"}},
                             {"claude|/home/dev/seat", {"Docs site", {}, {}, kAppStateStart - hours(1), {}}},
                             {"claude|/home/dev/live", {"Not mine", {}, {}, kAppStateStart, "gone"}}},
                            fixture->settings);
    SessionSnapshot& live = fixture->addCard("live");
    live.source = "claude";
    live.cwd = "/home/dev/live";
    state().startSessionDiscovery();
    EXPECT_EQ(state().cards().at("named").userDisplayName, "Checkout flow");
    EXPECT_EQ(state().cards().at("seat").userDisplayName, "Docs site");
    EXPECT_EQ(state().cards().at("plain").userDisplayName, std::nullopt);
    EXPECT_EQ(state().cards().at("live").userDisplayName, std::nullopt);
}

TEST_F(AppStateObservationTest, CreatureRulesKeepEveryCardAndTheTerminalPanes) {
    fixture->addCard("plain");
    fixture->addCard("pane").capturedEnvironment["HERDR_PANE_ID"] = "p1";
    fixture->addCard("blank").capturedEnvironment["HERDR_PANE_ID"] = "";
    fixture->addCard("same").capturedEnvironment["HERDR_PANE_ID"] = "p1";
    // The desktop chat app runs this one: its captured pane is not where the session lives.
    SessionSnapshot& hosted = fixture->addCard("hosted");
    hosted.capturedEnvironment["HERDR_PANE_ID"] = "p2";
    hosted.source = "claude";
    hosted.entrypoint = "claude-desktop";
    hosted.termBundleId = std::string(TerminalActivator::claudeDesktopBundleId);
    hosted.ttyPath.reset();
    state().startSessionDiscovery();
    EXPECT_EQ(creatures->sessionKeys, (std::set<std::string>{"blank", "hosted", "pane", "plain", "same"}));
    EXPECT_EQ(creatures->paneKeys, std::set<std::string>{"p1"});
}

TEST_F(AppStateObservationTest, ChangesHalfASecondApartSaveOnceTwoSecondsAfterTheLast) {
    state().startSessionDiscovery();
    std::filesystem::remove(file);
    int writes = 0;
    for (int change = 0; change < 3; ++change) {
        fixture->addCard("card" + std::to_string(change));
        state().scheduleSave();
        fixture->queue.advance(milliseconds(500));
        writes += std::filesystem::exists(file);
    }
    EXPECT_EQ(writes, 0);
    fixture->queue.advance(milliseconds(1499));
    EXPECT_FALSE(std::filesystem::exists(file));
    fixture->queue.advance(milliseconds(1));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(SessionPersistence::decodeRecords(readFile(file))->size(), 3u);
    std::filesystem::remove(file);
    fixture->queue.advance(seconds(10));
    EXPECT_FALSE(std::filesystem::exists(file)) << "one save per burst";
}

TEST_F(AppStateObservationTest, QuittingDropsThePendingSaveAfterTheDirectSave) {
    state().startSessionDiscovery();
    fixture->addCard("late");
    state().scheduleSave();
    fixture->queue.advance(seconds(1));
    // The quit sequence: observation stops, then the file is written directly.
    state().stopSessionDiscovery();
    state().saveSessionsNow();
    const std::string written = readFile(file);
    EXPECT_EQ(SessionPersistence::decodeRecords(written)->size(), 1u);
    fixture->addCard("after");
    fixture->queue.advance(seconds(10));
    EXPECT_EQ(readFile(file), written) << "the dropped save never runs";
}

TEST_F(AppStateObservationTest, RemovingARemoteHostRemovesOnlyItsCards) {
    fixture->addCard("local");
    fixture->addCard("mine1").remoteHostId = "host-a";
    fixture->addCard("other").remoteHostId = "host-b";
    fixture->addCard("mine2").remoteHostId = "host-a";
    const auto refreshes = state().derivedStateRefreshCount();
    state().removeRemoteSessions("host-a");
    std::set<std::string> left;
    for (const auto& [id, card] : state().cards())
        left.insert(id);
    EXPECT_EQ(left, (std::set<std::string>{"local", "other"}));
    EXPECT_GE(state().derivedStateRefreshCount(), refreshes + 1);

    const auto before = state().derivedStateRefreshCount();
    state().removeRemoteSessions("nobody");
    EXPECT_EQ(state().cards().size(), 2u);
    EXPECT_GE(state().derivedStateRefreshCount(), before + 1) << "the summary is refreshed even so";
}

} // namespace
} // namespace vidav::testing
