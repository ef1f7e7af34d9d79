#include "../AppState/AppStateTestSupport.h"
#include "../HookServer/HookServerHarness.h"
#include "../Panel/FakeHotKeyGrabber.h"
#include "HookEventParsing.h"
#include "TestSupport.h"
#include "Vidav/Shell/AppDelegate.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// Whether something accepts connections on the hook socket now.
bool socketAccepts() {
    const std::string path = SocketPath::path();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

/// Counts the projects watcher's starts and tear-downs.
struct WatcherCounter : SessionDiscovery {
    int starts = 0, tearDowns = 0;
    bool running = false;
    bool projectsWatcherRunning() const override { return running; }
    void startProjectsWatcher() override {
        ++starts;
        running = true;
    }
    void tearDownProjectsWatcher() override {
        ++tearDowns;
        running = false;
    }
};

/// A delegate whose stand-ins write down every call in order, on a manual main queue whose time is the
/// clock's, with background work that runs only when the test says so.
class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() {
        SessionPersistence::setDefaultDirectoryOverride(folder.path() / ".vidav");
        ::unlink(SocketPath::path().c_str());
    }
    ~AppDelegateTest() override {
        delegate.reset();
        SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
        ::unlink(SocketPath::path().c_str());
    }

    /// Every part the delegate calls, writing each call down on the fixture.
    struct RecordingParts final : ApplicationObject,
                                  UsageStatisticsSteps,
                                  LaunchPresentations,
                                  SettingsWindowSteps,
                                  StatusItemSteps,
                                  RemoteHostSteps,
                                  HookInstallSteps,
                                  AmbientSteps,
                                  PanelWindowSteps,
                                  StateChannelSteps,
                                  UpdaterSteps {
        explicit RecordingParts(AppDelegateTest& test) : test(test) {}
        AppDelegateTest& test;

        void step(std::string name) { test.steps.push_back(std::move(name)); }

        void keepRunning() override { step("keepRunning"); }
        void applyIcon() override { step("applicationIcon"); }
        void observeActivation(std::function<void()> onActivation) override {
            step(test.delegate->hookRecoveryTimerArmed() ? "hookRecoveryTimer armed"
                                                         : "hookRecoveryTimer NOT armed");
            step("activation.observe");
            test.activate = std::move(onActivation);
        }
        void recordDisclosureRequirement() override { step("recordDisclosureRequirement"); }
        void recordOrigin() override { step("recordOrigin"); }
        void start() override { step("usageStatistics.start"); }
        void sendIfDue() override { ++test.pingChances; }
        bool prepareWhatsNew() override {
            step("prepareWhatsNew");
            return test.whatsNewAvailable;
        }
        void presentAfterHookInstall(bool whatsNew) override { test.presentations.push_back(whatsNew); }
        void attach(AppState&) override { step("settingsWindow.attach"); }
        void setReregisterShortcuts(std::function<void()> reregister) override {
            step("settingsWindow.setReregisterShortcuts");
            test.reregisterShortcuts = std::move(reregister);
        }
        void syncVisibility() override { step("statusItem.syncVisibility"); }
        void startObserving() override {
            step("statusItem.startObserving");
            // The hook server starts right after the status item, not before.
            EXPECT_FALSE(socketAccepts());
        }
        void setOnDisconnect(std::function<void(const std::string&)> onDisconnect) override {
            step(socketAccepts() ? "hookServer listening" : "hookServer NOT listening");
            step("remoteHosts.setOnDisconnect");
            test.hostDisconnected = std::move(onDisconnect);
            if (test.atSocketOpen)
                test.atSocketOpen();
        }
        void startup() override { step("remoteHosts.startup"); }
        void shutdown() override { step("remoteHosts.shutdown"); }
        bool install() override {
            ++test.installs;
            return true;
        }
        std::vector<std::string> verifyAndRepair() override {
            ++test.verifications;
            return {"Claude Code"};
        }
        void chainStatusLines() override { ++test.chains; }
        void startMascotAnimationGate() override { step("mascotAnimationGate.start"); }
        void startQuietState() override { step("quietState.start"); }
        void playBootSound() override { step("playBootSound"); }
        bool pointerRests() const override { return test.pointerRests; }
        void show(PanelState&) override {
            step("panel.showPanel");
            EXPECT_FALSE(test.delegate->appState().cleanupSweep().running())
                << "discovery started before the panel";
            if (test.atShowPanel)
                test.atShowPanel();
        }
        void armTerminalTabTitleReader(AppState&) override {
            step(test.delegate->appState().cleanupSweep().running() ? "discovery started"
                                                                    : "discovery NOT started");
            step("armTerminalTabTitleReader");
        }
        void writeCensus(AppState&) override {
            step("visibility.writeCensus");
            // The sessions file is written before anything stops, the hook server included.
            test.savedBeforeStops = fs::exists(SessionPersistence::filePath());
            test.serverUpAtCensus = socketAccepts();
        }
        void startAppServerWatcher(AppState&) override { step("codex.startAppServerWatcher"); }
        void startCLIQuestions(AppState&) override { step("codex.startCLIQuestions"); }
        void shutdownCLIQuestions(AppState&) override { step("codex.shutdownCLIQuestions"); }
        void removeAppServerEnablementObserver(AppState&) override {
            step("codex.removeAppServerEnablementObserver");
        }
        void disarmAppServerWatcher(AppState&) override { step("codex.disarmAppServerWatcher"); }
        void shutdownChatWindowObserver(AppState&) override {
            step("desktopChat.shutdownWindowObserver");
            EXPECT_TRUE(test.delegate->appState().cleanupSweep().running()) << "discovery stopped too early";
        }
        void startIfKeyed() override { step("updater.startIfKeyed"); }
    };

    ShellServices recordingServices() {
        // The global shortcuts show in the order through their key filter, installed by each setup (the
        // default bindings are live) and removed by each teardown.
        auto grabber = std::make_shared<testing::FakeHotKeyGrabber>();
        grabber->onWindowKeyFilter = [this](bool installed) {
            steps.push_back(installed ? "shortcuts.setup" : "shortcuts.teardown");
        };
        return {.application = parts,
                .usageStatistics = parts,
                .onboarding = parts,
                .settingsWindow = parts,
                .statusItem = parts,
                .remoteHosts = parts,
                .hookInstaller = parts,
                .ambient = parts,
                .panel = parts,
                .stateChannels = parts,
                .updater = parts,
                .shortcutGrabber = grabber};
    }

    void makeDelegate() {
        AppStateServices stateServices;
        usage = std::make_shared<testing::RecordingUsage>();
        stateServices.usage = usage;
        watcher = std::make_shared<WatcherCounter>();
        stateServices.discovery = watcher;
        delegate = std::make_unique<AppDelegate>(
            VidavClock{[this] { return queue.now(); }}, queue, io, settings, recordingServices(),
            std::move(stateServices),
            [this](std::function<void()> task) { background.push_back(std::move(task)); });
    }

    int usageRefreshes() const {
        return static_cast<int>(std::count(usage->calls.begin(), usage->calls.end(), "usage"));
    }

    /// Runs the background work handed over so far, then the main-thread work it handed back.
    void runBackground() {
        auto tasks = std::move(background);
        background.clear();
        for (auto& task : tasks)
            task();
        queue.runPending();
    }

    testing::TemporaryDirectory folder;
    ManualMainQueue queue;
    IoThread io;
    InMemorySettingsBackend settings;
    std::vector<std::function<void()>> background;
    std::unique_ptr<AppDelegate> delegate;

    std::vector<std::string> steps;
    std::vector<bool> presentations;
    std::shared_ptr<testing::RecordingUsage> usage;
    std::shared_ptr<WatcherCounter> watcher;
    std::function<void(const std::string&)> hostDisconnected;
    std::function<void()> activate;
    std::function<void()> reregisterShortcuts;
    bool whatsNewAvailable = false;
    /// What the display server says of the pointer over the panel.
    bool pointerRests = false;
    int pingChances = 0, installs = 0, verifications = 0, chains = 0;
    bool savedBeforeStops = false, serverUpAtCensus = false;
    /// Run right after the hook server has started listening, and when the panel is being built.
    std::function<void()> atSocketOpen, atShowPanel;
    RecordingParts parts{*this};
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndStartsTheHookServer) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();

    const std::vector<std::string> launchOrder{
        "keepRunning",
        "recordDisclosureRequirement",
        "prepareWhatsNew",
        "recordOrigin",
        "applicationIcon",
        "settingsWindow.attach",
        "statusItem.syncVisibility",
        "statusItem.startObserving",
        "hookServer listening",
        "remoteHosts.setOnDisconnect",
        "mascotAnimationGate.start",
        "quietState.start",
        "usageStatistics.start",
        "panel.showPanel",
        "discovery started",
        "armTerminalTabTitleReader",
        "codex.startAppServerWatcher",
        "codex.startCLIQuestions",
        "remoteHosts.startup",
        "updater.startIfKeyed",
        "hookRecoveryTimer armed",
        "activation.observe",
        "playBootSound",
        "shortcuts.setup",
        "settingsWindow.setReregisterShortcuts",
    };
    EXPECT_EQ(steps, launchOrder);
    ASSERT_NE(delegate->hookServer(), nullptr);

    // A second call launches nothing again.
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(steps.size(), launchOrder.size());

    // The settings window's re-registration rebuilds the shortcuts.
    steps.clear();
    reregisterShortcuts();
    EXPECT_EQ(steps, (std::vector<std::string>{"shortcuts.teardown", "shortcuts.setup"}));
    EXPECT_EQ(delegate->globalShortcuts().live().size(), 4u);
}

TEST_F(AppDelegateTest, OnboardingWaitsForTheLaunchsHookInstallation) {
    for (const bool whatsNew : {false, true}) {
        SCOPED_TRACE(whatsNew);
        whatsNewAvailable = whatsNew;
        presentations.clear();
        makeDelegate();
        delegate->applicationDidFinishLaunching();
        queue.advance(10s);
        EXPECT_TRUE(presentations.empty()) << "presented before the hooks were installed";
        EXPECT_EQ(installs, 0);

        runBackground();
        EXPECT_EQ(presentations, std::vector<bool>{whatsNew});
        installs = 0;
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, UsageRefreshRunsFiveSecondsAfterLaunch) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    queue.advance(AppDelegate::usageRefreshDelay - 1ms);
    // The launch peek's opening refreshes too; the delayed refresh comes on top.
    const int before = usageRefreshes();
    queue.advance(1ms);
    EXPECT_EQ(usageRefreshes(), before + 1);
}

TEST_F(AppDelegateTest, StatusLinesAreChainedOnlyWhenTheUsageBridgeIsOnAtLaunch) {
    // Off at launch: turning it on later in the run chains nothing.
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    settings.setValue("usageBridgeEnabled", true);
    runBackground();
    EXPECT_EQ(chains, 0);
    EXPECT_EQ(watcher->tearDowns, 0);
    delegate.reset();

    // On at launch: chained off the main thread, then the projects watcher is armed again.
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(chains, 0);
    const int startsAtLaunch = watcher->starts;
    runBackground();
    EXPECT_EQ(chains, 1);
    EXPECT_EQ(watcher->tearDowns, 1);
    EXPECT_EQ(watcher->starts, startsAtLaunch + 1);
    EXPECT_TRUE(watcher->running);
}

TEST_F(AppDelegateTest, RecoveryTimerChecksTheHooksAndOffersThePingEveryFiveMinutes) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    runBackground();
    queue.advance(AppDelegate::hookRecoveryInterval - 1s);
    runBackground();
    EXPECT_EQ(verifications, 0);
    EXPECT_EQ(pingChances, 0);

    // Within the tolerance of the 300 seconds, every time.
    for (int firing = 1; firing <= 3; ++firing) {
        queue.advance(AppDelegate::hookRecoveryTolerance + 1s);
        runBackground();
        EXPECT_EQ(verifications, firing);
        EXPECT_EQ(pingChances, firing);
        queue.advance(AppDelegate::hookRecoveryInterval - AppDelegate::hookRecoveryTolerance - 1s);
    }
}

TEST_F(AppDelegateTest, HookChecksStartAtMostOncePerMinute) {
    struct Case {
        const char* name;
        std::vector<Duration> activationsAt; // since launch
        int expectedVerifications;
    };
    const std::vector<Case> cases{
        {"first after launch always runs", {0s}, 1},
        {"30 s apart", {0s, 30s}, 1},
        {"exactly 60 s apart", {0s, 60s}, 1},
        {"61 s after the first", {0s, 30s, 61s}, 2},
        {"throttle counts from the last check that ran", {0s, 61s, 100s, 122s}, 3},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        verifications = 0;
        makeDelegate();
        delegate->applicationDidFinishLaunching();
        runBackground();
        Duration elapsed = 0s;
        for (const Duration at : testCase.activationsAt) {
            queue.advance(at - elapsed);
            elapsed = at;
            activate();
            queue.runPending();
            runBackground();
        }
        EXPECT_EQ(verifications, testCase.expectedVerifications);
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, TimerFiringCountsTheThrottleFromAnActivationsCheck) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    runBackground();
    queue.advance(250s);
    activate();
    queue.runPending();
    runBackground();
    EXPECT_EQ(verifications, 1);
    // The timer at 300 s comes 50 s after that check: skipped.
    queue.advance(50s);
    runBackground();
    EXPECT_EQ(verifications, 1);
    // The timer at 600 s: more than 60 s passed.
    queue.advance(300s);
    runBackground();
    EXPECT_EQ(verifications, 2);
}

TEST_F(AppDelegateTest, LaunchPeekOpensTheListBrieflyUnlessSomethingElseTookTheSurface) {
    struct Case {
        const char* name;
        /// Runs at this time after launch; absent for nothing.
        std::optional<Duration> interruptAt;
        ZidizeSurface expectedAfterPeek;
    };
    const ZidizeSurface prompt = ZidizeSurface::approvalCard("s1");
    const std::vector<Case> cases{
        {"nothing else happens", std::nullopt, ZidizeSurface::collapsed()},
        {"a prompt opens within the first half second", 200ms, prompt},
        {"a prompt opens during the peek", 1s, prompt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        makeDelegate();
        delegate->applicationDidFinishLaunching();
        Duration elapsed = 0s;
        if (testCase.interruptAt) {
            queue.advance(*testCase.interruptAt);
            elapsed = *testCase.interruptAt;
            delegate->appState().setSurface(prompt);
        } else {
            queue.advance(AppDelegate::peekOpenDelay);
            elapsed = AppDelegate::peekOpenDelay;
            EXPECT_EQ(delegate->appState().surface(), ZidizeSurface::sessionList());
            EXPECT_EQ(delegate->appState().surfaceAnimation(), NotchAnimation::pop);
        }
        queue.advance(AppDelegate::peekOpenDelay + AppDelegate::peekDuration - elapsed + 1ms);
        EXPECT_EQ(delegate->appState().surface(), testCase.expectedAfterPeek);
        delegate.reset();
    }
}

// The pointer came to rest on the band as the peek opened: the hover's own opening of the list keeps it up,
// though the surface it writes is the one the peek showed.
TEST_F(AppDelegateTest, TheListThePointerOpensDuringTheLaunchPeekStaysOpenWhenThePeekEnds) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    queue.advance(AppDelegate::peekOpenDelay);
    ASSERT_EQ(delegate->appState().surface(), ZidizeSurface::sessionList());
    queue.advance(500ms);
    delegate->appState().setSurface(ZidizeSurface::sessionList(), NotchAnimation::open);
    queue.advance(AppDelegate::peekDuration);
    EXPECT_EQ(delegate->appState().surface(), ZidizeSurface::sessionList());
}

// The pointer came to the list in the hover's last half second, or a popover opened on it: the user holds the
// list, and an ask that comes next belongs in its card there. Without a card the panel is the idle bar, which
// the pointer only widens: there the list closes as ever.
TEST_F(AppDelegateTest, TheLaunchPeekLeavesTheListOpenUnderThePointerOrAPopover) {
    struct Case {
        const char* name;
        bool card;
        bool popover;
        ZidizeSurface expected;
    };
    const std::vector<Case> cases{
        {"the pointer rests on the list", true, false, ZidizeSurface::sessionList()},
        {"a popover is open", true, true, ZidizeSurface::sessionList()},
        {"the pointer rests on the idle bar", false, false, ZidizeSurface::collapsed()},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        makeDelegate();
        pointerRests = !testCase.popover;
        delegate->applicationDidFinishLaunching();
        if (testCase.card)
            delegate->appState().handleEvent(
                testing::parseHookEvent(JSONValue{{"hook_event_name", "SessionStart"},
                                                  {"session_id", "s1"},
                                                  {"cwd", "/work/p"},
                                                  {"source", "startup"}}));
        queue.advance(AppDelegate::peekOpenDelay);
        ASSERT_EQ(delegate->appState().surface(), ZidizeSurface::sessionList());
        if (testCase.popover)
            delegate->appState().bookkeeping().panelPopoverDidOpen(PanelPopover::rename("s1"));
        queue.advance(AppDelegate::peekDuration + 1ms);
        EXPECT_EQ(delegate->appState().surface(), testCase.expected);
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, AnAskThatArrivesDuringTheLaunchPeekOpensItsCardWhenThePeekEnds) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    queue.advance(AppDelegate::peekOpenDelay);
    ASSERT_EQ(delegate->appState().surface(), ZidizeSurface::sessionList());

    testing::BridgeChild permission(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p","tool_name":"Write",)"
        R"("tool_input":{"file_path":"/work/p/a"}})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return delegate->appState().permissions().size() == 1; }));
    EXPECT_EQ(delegate->appState().surface(), ZidizeSurface::sessionList()) << "the peek's list stays up";

    queue.advance(AppDelegate::peekDuration + 1ms);
    EXPECT_EQ(delegate->appState().surface(), ZidizeSurface::approvalCard("s1"));

    delegate->appState().approvePermission(false, delegate->appState().permissions()[0].promptId());
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return permission.exited(); }));
    EXPECT_NE(permission.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << permission.standardOutput();
}

TEST_F(AppDelegateTest, ShutdownSavesTheSessionsWithDraftsBeforeStoppingAnything) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    AppState& state = delegate->appState();
    state.handleEvent(testing::parseHookEvent(*parseJSON(
        R"({"session_id":"s1","hook_event_name":"UserPromptSubmit","prompt":"fix the build","cwd":"/tmp","_source":"claude"})")));
    const PromptDraftKey key{"s1", "question", "q1"};
    state.promptDrafts().bind("prompt-1", key);
    state.promptDrafts().setDraft("prompt-1", PromptDraft{"half an answer", {}, 0});
    queue.runPending();
    steps.clear();

    delegate->applicationWillTerminate();

    const std::vector<std::string> shutdownOrder{
        "shortcuts.teardown",
        "visibility.writeCensus",
        "remoteHosts.shutdown",
        "codex.shutdownCLIQuestions",
        "codex.removeAppServerEnablementObserver",
        "codex.disarmAppServerWatcher",
        "desktopChat.shutdownWindowObserver",
    };
    EXPECT_EQ(steps, shutdownOrder);
    EXPECT_TRUE(savedBeforeStops);
    EXPECT_TRUE(serverUpAtCensus);
    // The listener closes on the I/O thread.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (socketAccepts() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_FALSE(socketAccepts()) << "the hook server still listens after the shutdown";
    EXPECT_FALSE(delegate->hookRecoveryTimerArmed());
    EXPECT_FALSE(state.cleanupSweep().running()) << "discovery was not stopped";

    const auto saved = SessionPersistence::decodeRecords(testing::readFile(SessionPersistence::filePath()));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->front().sessionId, "s1");
    EXPECT_EQ(saved->front().lastUserPrompt, "fix the build");
    ASSERT_TRUE(saved->front().promptDrafts);
    EXPECT_EQ(saved->front().promptDrafts->at("question:q1").text, "half an answer");

    // Once only; the timer stays cancelled.
    steps.clear();
    delegate->applicationWillTerminate();
    EXPECT_TRUE(steps.empty());
    queue.advance(AppDelegate::hookRecoveryInterval * 2);
    runBackground();
    EXPECT_EQ(verifications, 0);
}

TEST_F(AppDelegateTest, AHookSentAsTheSocketOpensIsAnsweredBeforeThePanelIsBuiltAndLandsOnItsSavedCard) {
    SessionSnapshot card(std::nullopt, VidavClock{[this] { return queue.now(); }});
    card.source = "claude";
    card.cwd = "/tmp";
    card.lastUserPrompt = "from last time";
    SessionPersistence::save(SessionMap{{"s1", card}}, {});

    makeDelegate();
    std::unique_ptr<testing::RawClient> client;
    atSocketOpen = [&] {
        client = std::make_unique<testing::RawClient>(SocketPath::path());
        client->write(R"({"hook_event_name":"Stop","session_id":"s1","cwd":"/tmp","_source":"claude",)"
                      R"("last_assistant_message":"all done"})");
        client->halfClose();
        // Read by the server before the launch goes on, behind the empty request of the listening probe
        // above.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (delegate->hookServer()->waitingRequestCount() < 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    };
    std::optional<std::string> replyAtPanel;
    bool savedPromptAtPanel = false;
    atShowPanel = [&] {
        // The reply is written on the I/O thread: it gets there while the panel is still being built.
        replyAtPanel = client->readToEnd(std::chrono::milliseconds{60'000});
        const auto& cards = delegate->appState().cards();
        savedPromptAtPanel = cards.contains("s1") && cards.at("s1").lastUserPrompt == "from last time";
    };
    delegate->applicationDidFinishLaunching();

    EXPECT_EQ(replyAtPanel, "{}") << "the hook waited for the panel";
    EXPECT_TRUE(savedPromptAtPanel) << "the hook did not land on the saved card";
    EXPECT_EQ(delegate->appState().cards().at("s1").lastAssistantMessage, "all done");
}

TEST_F(AppDelegateTest, AHookSentWhileThePanelIsBuiltIsAnsweredMeanwhileAndAppliedRightAfter) {
    makeDelegate();
    std::optional<std::string> replyDuringPanel;
    atShowPanel = [&] {
        // The main thread is here, building the panel, until this returns: only the I/O thread can answer.
        testing::RawClient client(SocketPath::path());
        client.write(
            R"({"hook_event_name":"SessionStart","session_id":"early","cwd":"/tmp","_source":"claude"})");
        client.halfClose();
        replyDuringPanel = client.readToEnd(std::chrono::milliseconds{60'000});
    };
    delegate->applicationDidFinishLaunching();

    EXPECT_EQ(replyDuringPanel, "{}") << "the hook waited for the panel";
    EXPECT_TRUE(delegate->appState().cards().contains("early"))
        << "not applied before the rest of the launch";
}

TEST_F(AppDelegateTest, ShutdownSavesTheAsksStillWaitingForTheMainThreadAndEndsTheirConnections) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    queue.runPending();
    HookServer& server = *delegate->hookServer();
    // The launch's listening probes connected before this event does, so once it is applied they are through
    // too, and every request counted below is one of the asks.
    testing::RawClient sentinel(SocketPath::path());
    sentinel.write(
        R"({"hook_event_name":"SessionStart","session_id":"sentinel","cwd":"/tmp","_source":"claude"})");
    sentinel.halfClose();
    ASSERT_TRUE(testing::pumpUntil(queue, [&] {
        return delegate->appState().cards().contains("sentinel") && server.waitingRequestCount() == 0 &&
               server.openConnectionCount() == 0;
    }));

    // Read by the server but not yet taken by the main thread, as under a backlog when the quit comes.
    constexpr std::size_t asks = 30;
    std::vector<std::unique_ptr<testing::RawClient>> clients;
    for (std::size_t i = 0; i < asks; ++i) {
        clients.push_back(std::make_unique<testing::RawClient>(SocketPath::path()));
        clients.back()->write(R"({"hook_event_name":"PermissionRequest","session_id":"held-)" +
                              std::to_string(i) +
                              R"(","cwd":"/tmp","_source":"claude","tool_name":"Write","tool_input":{}})");
        clients.back()->halfClose();
    }
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (server.waitingRequestCount() < asks && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_EQ(server.waitingRequestCount(), asks);

    delegate->applicationWillTerminate();

    // Every held agent is told at once, by its closed connection, without a decision.
    for (auto& client : clients)
        EXPECT_EQ(client->readToEnd(std::chrono::milliseconds{60'000}), "");
    const auto saved = SessionPersistence::decodeRecords(testing::readFile(SessionPersistence::filePath()));
    ASSERT_TRUE(saved);
    std::set<std::string> ids;
    for (const auto& record : *saved)
        ids.insert(record.sessionId);
    for (std::size_t i = 0; i < asks; ++i)
        EXPECT_TRUE(ids.contains("held-" + std::to_string(i))) << "held-" << i << " was not saved";
}

TEST_F(AppDelegateTest, ADisconnectedHostsCardsLeaveTheState) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    AppState& state = delegate->appState();
    for (const char* id : {"local", "remote"})
        state.handleEvent(testing::parseHookEvent(JSONValue{{"session_id", id},
                                                            {"hook_event_name", "SessionStart"},
                                                            {"cwd", "/tmp"},
                                                            {"_source", "claude"}}));
    state.updateSessions([](SessionMap& cards) { cards.at("remote").remoteHostId = "host-1"; });
    ASSERT_TRUE(hostDisconnected);
    hostDisconnected("host-1");
    EXPECT_TRUE(state.cards().contains("local"));
    EXPECT_FALSE(state.cards().contains("remote"));
}

TEST_F(AppDelegateTest, FromTheLaunchOnAnAgentSwitchedOffLeavesThePanelAtOnce) {
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    AppState& state = delegate->appState();
    for (const char* source : {"claude", "gemini"})
        state.handleEvent(testing::parseHookEvent(JSONValue{{"session_id", std::string(source) + "-1"},
                                                            {"hook_event_name", "SessionStart"},
                                                            {"cwd", "/tmp"},
                                                            {"_source", source}}));
    ASSERT_EQ(state.cards().size(), 2u);
    settings.setValue("cli_enabled_claude", false);
    queue.runPending();
    EXPECT_FALSE(state.cards().contains("claude-1"));
    EXPECT_TRUE(state.cards().contains("gemini-1"));
}

TEST_F(AppDelegateTest, AQuitBeforeTheLaunchLeavesTheSavedSessionsAlone) {
    SessionSnapshot card(std::nullopt, VidavClock{[this] { return queue.now(); }});
    card.source = "claude";
    card.lastUserPrompt = "from last time";
    SessionPersistence::save(SessionMap{{"earlier", card}}, {});
    const std::string before = testing::readFile(SessionPersistence::filePath());

    makeDelegate();
    delegate->applicationWillTerminate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(testing::readFile(SessionPersistence::filePath()), before);
    EXPECT_EQ(delegate->hookServer(), nullptr);
    EXPECT_TRUE(steps.empty());
}

TEST_F(AppDelegateTest, TheLaunchLeavesTheSavedFileAloneUntilThePanelIsUpAndAQuitRightAfterWritesItWhole) {
    SessionSnapshot first(std::nullopt, VidavClock{[this] { return queue.now(); }});
    first.source = "claude";
    first.cwd = "/tmp";
    first.lastUserPrompt = "from last time";
    SessionSnapshot second = first;
    second.lastUserPrompt = "and the time before";
    SessionPersistence::save(SessionMap{{"s1", first}, {"s2", second}}, {});
    // Spaces the application's own save never writes: a rewrite shows.
    const std::string previous = testing::readFile(SessionPersistence::filePath()) + "\n\n";
    testing::writeFile(SessionPersistence::filePath(), previous);

    makeDelegate();
    std::optional<std::string> fileAtPanel;
    atShowPanel = [&] { fileAtPanel = testing::readFile(SessionPersistence::filePath()); };
    delegate->applicationDidFinishLaunching();
    queue.runPending();
    EXPECT_EQ(fileAtPanel, previous) << "the sessions file was rewritten on the way to the panel";
    EXPECT_EQ(delegate->appState().cards().size(), 2u);

    delegate->applicationWillTerminate();
    const auto saved = SessionPersistence::decodeRecords(testing::readFile(SessionPersistence::filePath()));
    ASSERT_TRUE(saved);
    std::map<std::string, std::optional<std::string>> prompts;
    for (const auto& record : *saved)
        prompts[record.sessionId] = record.lastUserPrompt;
    EXPECT_EQ(prompts, (std::map<std::string, std::optional<std::string>>{{"s1", "from last time"},
                                                                          {"s2", "and the time before"}}));
    EXPECT_NE(testing::readFile(SessionPersistence::filePath()), previous) << "the quit wrote nothing";
}

TEST_F(AppDelegateTest, TheDefaultStandInsLaunchAndQuitAndBringSavedCardsBack) {
    // A card saved by an earlier run.
    SessionSnapshot card(std::nullopt, VidavClock{[this] { return queue.now(); }});
    card.source = "claude";
    card.cwd = "/tmp/project";
    card.lastUserPrompt = "from last time";
    SessionPersistence::save(SessionMap{{"earlier", card}}, {});

    AppDelegate plain(VidavClock{[this] { return queue.now(); }}, queue, io, settings);
    plain.applicationDidFinishLaunching();
    queue.advance(AppDelegate::hookRecoveryInterval + 1s);
    EXPECT_TRUE(plain.appState().cards().contains("earlier"));
    plain.applicationWillTerminate();

    const auto saved = SessionPersistence::decodeRecords(testing::readFile(SessionPersistence::filePath()));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->front().lastUserPrompt, "from last time");
}

} // namespace
} // namespace vidav
