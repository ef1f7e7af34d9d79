// The coalesced discovery scan on a real AppState and the manual main queue: finders of the test's own that
// count their calls and may hold the scan thread until the test lets them go.
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"

#include "Vidav/Claudechat/DesktopChatHosts.h"
#include "Vidav/Discovery/SessionDiscovery.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vidav::testing {
namespace {

/// A gate the scan thread waits at until the test lets it through: a number of passes, or all (-1).
struct ScanGate {
    std::mutex lock;
    std::condition_variable opened;
    int permits = -1;
    int calls = 0;

    void close() {
        std::lock_guard guard(lock);
        permits = 0;
    }
    void release(int passes = -1) {
        {
            std::lock_guard guard(lock);
            permits = passes;
        }
        opened.notify_all();
    }
    void pass() {
        std::unique_lock guard(lock);
        ++calls;
        opened.wait(guard, [this] { return permits != 0; });
        if (permits > 0)
            --permits;
    }
    int count() {
        std::lock_guard guard(lock);
        return calls;
    }
};

DiscoveredSession scanFind(const std::string& id, const std::string& source) {
    DiscoveredSession find;
    find.sessionId = id;
    find.source = source;
    find.cwd = "/work/" + id;
    find.modifiedAt = kAppStateStart - std::chrono::minutes(1);
    return find;
}

/// A process table of three pids whose path and argument reads are counted per pid.
struct CountedScanTable {
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<std::int32_t, int>> reads = std::make_shared<std::map<std::int32_t, int>>();
    std::shared_ptr<int> listings = std::make_shared<int>(0);

    ProcessTableReader reader() const {
        return {[lock = lock, listings = listings] {
                    std::lock_guard guard(*lock);
                    ++*listings;
                    return std::vector<std::int32_t>{11, 12, 13};
                },
                [lock = lock, reads = reads](std::int32_t pid) -> std::optional<std::string> {
                    std::lock_guard guard(*lock);
                    ++(*reads)[pid];
                    return "/usr/bin/agent-" + std::to_string(pid);
                },
                [lock = lock, reads = reads](std::int32_t pid) -> std::optional<std::vector<std::string>> {
                    std::lock_guard guard(*lock);
                    ++(*reads)[pid];
                    return std::vector<std::string>{"agent"};
                }};
    }
};

/// The desktop chat service's audit integration, answering a chosen number of live audit sessions.
struct ScanAuditSessions : DesktopChatHosts {
    int live = 0;
    std::vector<bool> machineOpenAsked;
    int integrateVirareAuditSessions(bool vmOpen) override {
        machineOpenAsked.push_back(vmOpen);
        return live;
    }
};

struct ScanFixture {
    ScanGate claudeGate;
    ScanGate geminiGate;
    ScanGate virareGate;
    std::vector<std::string> calledSources;
    std::mutex calledLock;
    std::vector<DiscoveryScanKeys> keysSeen;
    CountedScanTable table;
    std::optional<DiscoveredSession> virare;
    std::shared_ptr<ScanAuditSessions> audit = std::make_shared<ScanAuditSessions>();
    std::shared_ptr<SessionDiscovery> discovery;
    std::unique_ptr<AppStateFixture> app;

    ScanFixture() {
        DiscoveryScanSetup setup;
        setup.processTable = table.reader();
        setup.finders = {
            {"claude",
             [this](const std::vector<std::int32_t>& pids) {
                 note("claude");
                 claudeGate.pass();
                 // Every finder asks every process: each is still read once per scan.
                 for (const std::int32_t pid : pids) {
                     (void)ProcessTable::reader().executablePath(pid);
                     (void)ProcessTable::reader().arguments(pid);
                 }
                 return std::vector<DiscoveredSession>{scanFind("c1", "claude")};
             }},
            {"gemini",
             [this](const std::vector<std::int32_t>& pids) {
                 note("gemini");
                 geminiGate.pass();
                 for (const std::int32_t pid : pids)
                     (void)ProcessTable::reader().executablePath(pid);
                 return std::vector<DiscoveredSession>{scanFind("g1", "gemini")};
             }},
        };
        setup.inheritedEnvironments = [this](std::vector<DiscoveredSession> found,
                                             const DiscoveryScanKeys& keys) {
            std::lock_guard guard(calledLock);
            keysSeen.push_back(keys);
            return found;
        };
        setup.virarePresence = [this] {
            virareGate.pass();
            return virare;
        };
        discovery = std::make_shared<SessionDiscovery>(std::move(setup));
        app = std::make_unique<AppStateFixture>([this](AppStateServices& services) {
            services.discovery = discovery;
            services.desktopChat = audit;
        });
        app->settings.setValue("cli_enabled_gemini", true);
    }
    ~ScanFixture() {
        claudeGate.release();
        geminiGate.release();
        virareGate.release();
        app.reset();
    }

    void note(const std::string& source) {
        std::lock_guard guard(calledLock);
        calledSources.push_back(source);
    }
    /// Lets the scan thread finish what it was given and delivers its hop.
    void settle() {
        discovery->waitForScanQueue();
        app->queue.runPending();
    }
};

TEST(DiscoveryScan, RequestsDuringAScanFoldIntoExactlyOneMoreScan) {
    ScanFixture scan;
    scan.claudeGate.close();
    scan.discovery->requestDiscoveryScan();
    EXPECT_TRUE(scan.discovery->discoveryScanRunning());
    for (int request = 0; request < 3; ++request)
        scan.discovery->requestDiscoveryScan();
    EXPECT_TRUE(scan.discovery->pendingDiscoveryRescan());

    const auto refreshes = scan.app->state->derivedStateRefreshCount();
    // Only the first scan gets through: the owed one waits at the gate.
    scan.claudeGate.release(1);
    for (int round = 0; round < 5000 && scan.claudeGate.count() < 2; ++round) {
        scan.app->queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(scan.app->state->derivedStateRefreshCount(), refreshes + 1) << "the first scan merged once";
    EXPECT_TRUE(scan.discovery->discoveryScanRunning()) << "the owed scan started from the first one's end";
    EXPECT_FALSE(scan.discovery->pendingDiscoveryRescan());
    scan.claudeGate.release();
    scan.settle();
    EXPECT_FALSE(scan.discovery->discoveryScanRunning());
    EXPECT_EQ(scan.claudeGate.count(), 2);
    EXPECT_EQ(scan.app->state->derivedStateRefreshCount(), refreshes + 2);
    // Finds merge in table order: the Claude card first.
    EXPECT_TRUE(scan.app->state->cards().contains("c1"));
    EXPECT_TRUE(scan.app->state->cards().contains("g1"));
}

TEST(DiscoveryScan, EachProcessIsReadOnceAndTheTableListedOncePerScan) {
    ScanFixture scan;
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    EXPECT_EQ(*scan.table.listings, 1);
    EXPECT_EQ(scan.app->state->claudechatReadCycle().consumers(), ClaudeStoreReadConsumers::chatCards())
        << "the landed scan ran the chat store's presence tick";
    EXPECT_EQ(*scan.table.reads, (std::map<std::int32_t, int>{{11, 2}, {12, 2}, {13, 2}}))
        << "one path and one argument read per pid, though two finders asked";
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    EXPECT_EQ(*scan.table.listings, 2) << "a new scan reads the table afresh";
}

TEST(DiscoveryScan, StoppingDiscoveryCancelsTheScanMergesNothingAndClearsTheOwedScan) {
    ScanFixture scan;
    scan.claudeGate.close();
    scan.discovery->requestDiscoveryScan();
    scan.discovery->requestDiscoveryScan();
    scan.app->state->stopSessionDiscovery();
    EXPECT_FALSE(scan.discovery->discoveryScanRunning());
    EXPECT_FALSE(scan.discovery->pendingDiscoveryRescan());
    scan.claudeGate.release();
    scan.settle();
    EXPECT_TRUE(scan.app->state->cards().empty());
    EXPECT_LE(scan.claudeGate.count(), 1) << "no owed scan followed";
    EXPECT_EQ(scan.geminiGate.count(), 0) << "a stopped scan asks no further finder";
}

TEST(DiscoveryScan, ADisabledAgentsFinderIsNeverCalledAndAllDisabledStillMergesAndWithdrawsVirare) {
    ScanFixture scan;
    scan.app->settings.setValue("cli_enabled_claude", false);
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    EXPECT_EQ(scan.calledSources, std::vector<std::string>{"gemini"});

    // A Virare placeholder from an earlier scan; Virare switched off afterwards with every agent.
    DiscoveredSession placeholder = scanFind("virare:vm", "virare");
    placeholder.cwd.clear();
    scan.virare = placeholder;
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    ASSERT_TRUE(scan.app->state->cards().contains("virare:vm"));
    EXPECT_EQ(scan.app->state->cards().at("virare:vm").lastActivity, placeholder.modifiedAt);

    for (const char* source : {"gemini", "virare"})
        scan.app->settings.setValue(std::string("cli_enabled_") + source, false);
    const auto refreshes = scan.app->state->derivedStateRefreshCount();
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    EXPECT_EQ(scan.calledSources, (std::vector<std::string>{"gemini", "gemini"}));
    EXPECT_GT(scan.app->state->derivedStateRefreshCount(), refreshes) << "an empty merge still ran";
    EXPECT_FALSE(scan.app->state->cards().contains("virare:vm"));
}

TEST(DiscoveryScan, LiveAuditSessionsTakeTheVirareMachinesPlaceAndAStoppedMachineGivesWay) {
    ScanFixture scan;
    DiscoveredSession placeholder = scanFind("virare:vm", "virare");
    placeholder.cwd.clear();
    scan.virare = placeholder;
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    ASSERT_TRUE(scan.app->state->cards().contains("virare:vm"));
    EXPECT_EQ(scan.audit->machineOpenAsked, std::vector<bool>{true});

    scan.audit->live = 1;
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    EXPECT_FALSE(scan.app->state->cards().contains("virare:vm"))
        << "a live audit session stands for the machine";

    scan.audit->live = 0;
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    ASSERT_TRUE(scan.app->state->cards().contains("virare:vm")) << "back once no audit session lives";
    scan.virare.reset();
    scan.discovery->requestDiscoveryScan();
    scan.settle();
    EXPECT_FALSE(scan.app->state->cards().contains("virare:vm"));
    EXPECT_EQ(scan.audit->machineOpenAsked, (std::vector<bool>{true, true, true, false}));
}

TEST(DiscoveryScan, TheEnvironmentStepIsToldWhichCardsAreSettledAndWhichToAskAgain) {
    ScanFixture scan;
    scan.app->addCard("claude-card").source = "claude";
    scan.app->addCard("codex-bare").source = "codex";
    SessionSnapshot& guessed = scan.app->addCard("codex-guessed");
    guessed.source = "codex";
    guessed.inheritedEnvironmentIsProcessGuess = true;
    guessed.inheritedEnvironment = {{"TERM_PROGRAM", "kitty"}};
    SessionSnapshot& terminal = scan.app->addCard("codex-terminal");
    terminal.source = "codex";
    terminal.termBundleId = "net.kovidgoyal.kitty";
    SessionSnapshot& captured = scan.app->addCard("codex-captured");
    captured.source = "codex";
    captured.capturedEnvironment = {{"TMUX_PANE", "%1"}};
    scan.app->addCard("Codex-upper").source = "Codex";

    scan.discovery->requestDiscoveryScan();
    scan.settle();
    ASSERT_EQ(scan.keysSeen.size(), 1u);
    EXPECT_EQ(scan.keysSeen[0].settled,
              (std::set<std::string>{"Codex-upper", "claude-card", "codex-captured", "codex-terminal"}));
    EXPECT_EQ(scan.keysSeen[0].reAsk, (std::set<std::string>{"codex-guessed"}));
}

TEST(DiscoveryScan, TheVirareWalkRunsOnceAtATimeAndALateWalkAfterStopRecreatesNothing) {
    ScanFixture scan;
    DiscoveredSession placeholder = scanFind("virare:vm", "virare");
    placeholder.cwd.clear();
    scan.virare = placeholder;
    const auto settleWalk = [&] {
        scan.discovery->waitForVirareQueue();
        scan.app->queue.runPending();
    };

    scan.virareGate.close();
    scan.discovery->cleanupSweep();
    scan.discovery->cleanupSweep();
    EXPECT_TRUE(scan.discovery->virarePresenceWalkRunning());
    scan.virareGate.release();
    settleWalk();
    EXPECT_EQ(scan.virareGate.count(), 1) << "two sweeps during one walk start one walk";
    EXPECT_FALSE(scan.discovery->virarePresenceWalkRunning());
    ASSERT_TRUE(scan.app->state->cards().contains("virare:vm"));
    EXPECT_EQ(scan.app->state->cards().at("virare:vm").lastActivity, placeholder.modifiedAt)
        << "the card's time is the machine image's";

    scan.app->settings.setValue("cli_enabled_virare", false);
    scan.discovery->cleanupSweep();
    EXPECT_FALSE(scan.app->state->cards().contains("virare:vm")) << "withdrawn at once, without a walk";
    EXPECT_FALSE(scan.discovery->virarePresenceWalkRunning());

    scan.app->settings.setValue("cli_enabled_virare", true);
    scan.virareGate.close();
    scan.discovery->cleanupSweep();
    scan.app->state->stopSessionDiscovery();
    scan.virareGate.release();
    settleWalk();
    EXPECT_EQ(scan.virareGate.count(), 2);
    EXPECT_FALSE(scan.app->state->cards().contains("virare:vm")) << "a walk that ended after stop";
}

} // namespace
} // namespace vidav::testing
