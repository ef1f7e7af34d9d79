// The store watcher on real folder trees under the temporary home: inotify on an I/O thread of the test's,
// batches through the "discovery-events" queue and the debounce into usage refreshes and scans on the manual
// main queue. The batch latency is cut to nothing; waits are bounded polls.
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"

#include "TestSupport.h"

#include "Vidav/Discovery/DiscoveryWatchRoots.h"
#include "Vidav/Discovery/SessionDiscovery.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct WatcherFixture {
    IoThread io;
    TestClock watchClock{kAppStateStart};
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
    std::vector<std::string> roots;
    std::shared_ptr<SessionDiscovery> discovery;
    std::unique_ptr<AppStateFixture> app;

    explicit WatcherFixture(std::vector<std::string> watched) : roots(std::move(watched)) {
        for (const std::string& root : roots)
            fs::create_directories(root);
        DiscoveryScanSetup setup;
        setup.finders = {{"claude", [scans = scans](const std::vector<std::int32_t>&) {
                              ++*scans;
                              return std::vector<DiscoveredSession>{};
                          }}};
        setup.processTable =
            ProcessTableReader{[] { return std::vector<std::int32_t>{}; },
                               [](std::int32_t) { return std::optional<std::string>(); },
                               [](std::int32_t) { return std::optional<std::vector<std::string>>(); }};
        setup.io = &io.context();
        setup.watcherLatency = 0ms;
        setup.watchRoots = [this] { return roots; };
        setup.clock = watchClock.clock();
        discovery = std::make_shared<SessionDiscovery>(std::move(setup));
        app = std::make_unique<AppStateFixture>(
            [this](AppStateServices& services) { services.discovery = discovery; });
    }
    ~WatcherFixture() {
        app.reset();
        discovery.reset();
    }

    /// Hands everything in flight on and runs it on the main thread.
    void pump() {
        discovery->waitForWatcherEvents();
        app->queue.runPending();
        discovery->waitForScanQueue();
        app->queue.runPending();
    }
    /// Polls, for at most five seconds, until `done` holds.
    bool pumpUntil(const std::function<bool()>& done) {
        for (int round = 0; round < 500; ++round) {
            pump();
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    int usageRefreshes() const {
        return static_cast<int>(std::ranges::count(app->usage->calls, std::string("limits force")));
    }
};

std::string watchRoot(const std::string& name) {
    return (testHome() / "watch" / name).string();
}

TEST(StoreWatcher, UsageBurstsRefreshUsageAloneAndATranscriptInANewFolderAsksForAScan) {
    const std::string usage = watchRoot("home/.vidav/usage");
    const std::string projects = watchRoot("projects");
    WatcherFixture watch({projects, usage});
    watch.discovery->startProjectsWatcher();
    ASSERT_TRUE(watch.discovery->projectsWatcherRunning());

    writeFile(fs::path(usage) / "claude.json", "{}");
    ASSERT_TRUE(watch.pumpUntil([&] { return watch.usageRefreshes() == 1; }));
    EXPECT_EQ(watch.scans->load(), 0);

    // A new project folder: the transcript in it may land before the folder's own watch does.
    fs::create_directories(fs::path(projects) / "-work-a");
    writeFile(fs::path(projects) / "-work-a" / "s1.jsonl", "{}\n");
    ASSERT_TRUE(watch.pumpUntil([&] { return watch.scans->load() == 1; }));
    EXPECT_EQ(watch.usageRefreshes(), 1);

    // Later writes in the new folder are seen by its own watch; inside the quiet time they owe one scan
    // at its end, which the main queue's timer asks for.
    watch.watchClock.advance(1s);
    writeFile(fs::path(projects) / "-work-a" / "s1.jsonl", "{}\n{}\n");
    watch.pumpUntil([&] { return watch.app->queue.pendingCount() > 0; });
    EXPECT_EQ(watch.scans->load(), 1);
    watch.watchClock.advance(3s);
    watch.app->queue.advance(4s);
    watch.pump();
    EXPECT_EQ(watch.scans->load(), 2) << "the dropped change was scanned for at the end of the window";
}

TEST(StoreWatcher, StartingWhileWatchingKeepsTheRootsAndTeardownFromAnotherThreadCompletes) {
    const std::string first = watchRoot("first");
    WatcherFixture watch({first});
    watch.discovery->startProjectsWatcher();
    watch.roots = {watchRoot("second")};
    fs::create_directories(watch.roots[0]);
    watch.discovery->startProjectsWatcher();
    EXPECT_EQ(watch.discovery->watchedRoots(), std::vector<std::string>{first});

    std::thread other([&] { watch.discovery->tearDownProjectsWatcher(); });
    other.join();
    EXPECT_FALSE(watch.discovery->projectsWatcherRunning());
    EXPECT_TRUE(watch.discovery->watchedRoots().empty());
    writeFile(fs::path(first) / "late.jsonl", "{}\n");
    watch.pump();
    EXPECT_EQ(watch.scans->load(), 0) << "nothing is applied after teardown";

    // The re-arm takes the roots afresh.
    watch.discovery->startProjectsWatcher();
    EXPECT_EQ(watch.discovery->watchedRoots(), watch.roots);

    // No root at all: no watcher.
    watch.discovery->tearDownProjectsWatcher();
    watch.roots.clear();
    watch.discovery->startProjectsWatcher();
    EXPECT_FALSE(watch.discovery->projectsWatcherRunning());
}

TEST(StoreWatcher, ARootMadeOrRemovedReArmsTheWatcherAndANewOneIsScanned) {
    const std::string first = watchRoot("first");
    const std::string later = watchRoot("later/.codex/sessions");
    WatcherFixture watch({first});
    watch.discovery->refreshProjectsWatcherRoots();
    EXPECT_FALSE(watch.discovery->projectsWatcherRunning())
        << "nothing is followed before the watcher starts";
    watch.discovery->startProjectsWatcher();
    watch.discovery->refreshProjectsWatcherRoots();
    watch.pump();
    EXPECT_EQ(watch.scans->load(), 0) << "the same roots: nothing is re-armed";

    // A store folder that appears (Codex's first run, an agent switched on) with a rollout already in it.
    fs::create_directories(later);
    writeFile(fs::path(later) / "rollout.jsonl", "{}\n");
    watch.roots = {first, later};
    watch.discovery->refreshProjectsWatcherRoots();
    EXPECT_EQ(watch.discovery->watchedRoots(), watch.roots);
    ASSERT_TRUE(watch.pumpUntil([&] { return watch.scans->load() == 1; })) << "what it held is scanned for";

    // Its later writes reach the watcher.
    watch.watchClock.advance(10s);
    writeFile(fs::path(later) / "rollout.jsonl", "{}\n{}\n");
    ASSERT_TRUE(watch.pumpUntil([&] { return watch.scans->load() == 2; }));

    // A folder removed (or its agent switched off) leaves the roots; that asks for no scan.
    watch.roots = {first};
    watch.discovery->refreshProjectsWatcherRoots();
    EXPECT_EQ(watch.discovery->watchedRoots(), std::vector<std::string>{first});
    watch.pump();
    EXPECT_EQ(watch.scans->load(), 2);

    // Switching an agent on or off takes the roots afresh at once, without waiting for the sweep.
    watch.app->state->followAgentSwitches();
    watch.roots = {first, later};
    watch.app->settings.setValue("cli_enabled_codex", true);
    watch.pump();
    EXPECT_EQ(watch.discovery->watchedRoots(), watch.roots);

    // Torn down, the watcher stays down whatever the roots do.
    watch.discovery->tearDownProjectsWatcher();
    watch.roots = {first};
    watch.discovery->refreshProjectsWatcherRoots();
    EXPECT_FALSE(watch.discovery->projectsWatcherRunning());
}

// A watcher that cannot start (no descriptor left for inotify) is not tried again at every sweep, each time
// with a scan, while its roots stay the same.
TEST(StoreWatcher, AWatcherThatCannotStartIsNotRetriedWithAScanAtEverySweep) {
    {
        // The sanitizers' type check reads an object it meets for the first time through a pipe of its
        // own: with no descriptor left it would report the watcher's box as a bad object. Run alone, this
        // test is where the box is first made, so one is made here while descriptors remain.
        WatcherFixture early({watchRoot("early")});
        early.discovery->startProjectsWatcher();
        early.pump();
    }
    const std::string first = watchRoot("first");
    WatcherFixture watch({first});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor below the limit is taken, so inotify_init1 has none.
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    watch.discovery->startProjectsWatcher();
    for (int sweep = 0; sweep < 3; ++sweep)
        watch.discovery->refreshProjectsWatcherRoots();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    watch.pump();
    EXPECT_FALSE(watch.discovery->projectsWatcherRunning());
    EXPECT_EQ(watch.scans->load(), 0);
}

TEST(StoreWatcher, TheRootsAreTheEnabledStoresOnDiskClinesTwoFoldersAndTheUsageFolders) {
    ClaudeConfigPaths::invalidateCache();
    const fs::path home = testHome();
    const std::string claudeProjects = ClaudeConfigPaths::configDir() + "/projects";
    const std::string herdr = ClaudeConfigPaths::configDir() + "/herdr-usagebar";
    const fs::path cline = home / ".config/Code/User/globalStorage/saoudrizwan.claude-dev";
    for (const fs::path& folder : {fs::path(claudeProjects), home / ".codex/sessions", home / ".gemini/tmp",
                                   cline / "state", cline / "tasks", home / ".vidav/usage", fs::path(herdr)})
        fs::create_directories(folder);
    const ScopedVariable xdg("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_HOME");

    const std::set<std::string> on{"claude", "gemini", "cline", "qoder"};
    const auto roots =
        DiscoveryWatchRoots::roots([&](std::string_view source) { return on.contains(std::string(source)); });
    EXPECT_EQ(roots, (std::vector<std::string>{claudeProjects, (home / ".gemini/tmp").string(),
                                               (cline / "state").string(), (cline / "tasks").string(),
                                               (home / ".vidav/usage").string(), herdr}))
        << "codex is off and qoder has no store";

    const auto none = DiscoveryWatchRoots::roots([](std::string_view) { return false; });
    EXPECT_EQ(none, (std::vector<std::string>{(home / ".vidav/usage").string(), herdr}));
    for (const fs::path& folder : {fs::path(claudeProjects), home / ".codex", home / ".gemini",
                                   home / ".config", home / ".vidav", fs::path(herdr)})
        fs::remove_all(folder);
}

} // namespace
} // namespace vidav::testing
