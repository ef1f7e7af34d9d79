// The usage scan and limits refresh bodies over real configuration folders, run by the real scheduler on a
// real background queue and handed back through a manual main queue.
#include "Vidav/AccountUsage/UsageBodies.h"

#include "TestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

struct UsageBodiesFixture final : UsageMeterCards {
    TemporaryDirectory root{"vidav-usage"};
    TestClock clock{sys_days{year{2026} / 12 / 17}};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SerialQueue reads{"usage-test"};

    std::mutex lock;
    std::vector<std::string> liveDirs;
    std::vector<std::string> scanned;
    int codexReads = 0;
    int passes = 0;
    /// The signals each meter build was given.
    std::vector<std::vector<UsageDirSignals>> metersFrom;
    std::vector<std::vector<AccountMeter>> published;

    std::shared_ptr<UsageBodies> bodies;
    std::unique_ptr<UsageScheduler> scheduler;

    UsageBodiesFixture() {
        UsageReaders readers = UsageReaders::standard();
        readers.liveConfigDirs = [this] {
            const std::lock_guard guard(lock);
            return liveDirs;
        };
        readers.scan = [this](const std::string& dir, TimePoint, UsageFileCache& cache) {
            const std::lock_guard guard(lock);
            scanned.push_back(dir);
            ++cache.files[dir + "/projects/p/s.jsonl"].consumedBytes;
            UsageTokenSnapshot snapshot;
            snapshot.last5h.messageCount = 10;
            snapshot.transcripts["s-" + dir] = dir + "/projects/p/s.jsonl";
            return snapshot;
        };
        readers.codexSignals = [this](TimePoint) {
            const std::lock_guard guard(lock);
            ++codexReads;
            return std::vector<UsageDirSignals>{{.dir = "/codex", .provider = MeterProvider::codex}};
        };
        readers.meters = [this](const std::vector<UsageDirSignals>& signals,
                                const std::map<std::string, UsageTokenSnapshot>&,
                                const std::map<std::string, UsageBridgeCache::Reading>&,
                                const UsageSessionMaps&, const std::map<std::string, TimePoint>&, TimePoint) {
            const std::lock_guard guard(lock);
            metersFrom.push_back(signals);
            return std::vector<AccountMeter>{{.accountKey = "pass " + std::to_string(++passes)}};
        };
        UsageBodies::Setup setup;
        setup.clock = clock.clock();
        setup.queue = &reads;
        setup.readers = std::move(readers);
        setup.cards = this;
        setup.homeDir = (root.path() / "home").string();
        bodies = std::make_shared<UsageBodies>(std::move(setup));
        scheduler = std::make_unique<UsageScheduler>(clock.clock(), queue, settings, bodies->work());
    }

    /// A configuration folder whose "projects" is its own folder, or a link to `linkedTo`'s.
    std::string configDir(const std::string& name, const std::string& linkedTo = {}) const {
        const fs::path dir = root.path() / name;
        fs::create_directories(dir);
        if (linkedTo.empty())
            fs::create_directories(dir / "projects");
        else
            fs::create_directory_symlink(fs::path(linkedTo) / "projects", dir / "projects");
        return dir.string();
    }
    /// No card is read; the meters published are kept.
    UsageSessionMaps sessionMaps() override { return {}; }
    void publish(std::vector<AccountMeter> meters) override { published.push_back(std::move(meters)); }

    /// Lets the started bodies finish and applies what they handed back.
    void settle() {
        reads.waitUntilIdle();
        queue.runPending();
    }
    std::vector<std::string> takeScanned() {
        const std::lock_guard guard(lock);
        return std::exchange(scanned, {});
    }
    std::vector<std::string> publishedKeys() const {
        std::vector<std::string> keys;
        for (const auto& meters : published)
            keys.push_back(meters.empty() ? "" : meters.front().accountKey);
        return keys;
    }
};

TEST(UsageBodies, ATranscriptFolderIsScannedOnceUnderTheFolderThatHoldsItDirectly) {
    UsageBodiesFixture f;
    const std::string direct = f.configDir("claude-direct");
    const std::string linked = f.configDir("claude-linked", direct);
    const std::string other = f.configDir("claude-other");

    // At first only the linked folder is live: it owns the transcripts and keeps their scan state.
    f.liveDirs = {linked};
    f.scheduler->refreshClaudeUsageIfStale();
    f.settle();
    EXPECT_EQ(f.takeScanned(), std::vector<std::string>{linked});
    EXPECT_TRUE(f.bodies->usageFileCaches().contains(linked));

    f.liveDirs = {linked, direct, other};
    f.clock.advance(seconds(120));
    f.scheduler->refreshClaudeUsageIfStale();
    f.settle();
    EXPECT_EQ(f.takeScanned(), (std::vector<std::string>{direct, other}));
    EXPECT_FALSE(f.bodies->usageFileCaches().contains(linked)) << "a former owner's scan state is dropped";
    EXPECT_EQ(f.bodies->usageFileCaches().size(), 2U);
    EXPECT_EQ(f.bodies->lastTokenSnapshots().size(), 2U) << "the linked folder's totals are not kept twice";
    ASSERT_EQ(f.metersFrom.size(), 2U);
    EXPECT_EQ(f.metersFrom.back().size(), 4U) << "every live folder's signals and the Codex home's";
    EXPECT_EQ(f.publishedKeys(), (std::vector<std::string>{"pass 1", "pass 2"}));
}

TEST(UsageBodies, TheOwnerRuleOverNamedFolders) {
    const auto resolved = [](const std::string& dir) { return dir.substr(0, 1); };
    const auto linkIf = [](std::set<std::string> links) {
        return [links](const std::string& dir) { return links.contains(dir); };
    };
    EXPECT_EQ(UsageBodies::usageScanOwners({"a-link", "a-direct"}, resolved, linkIf({"a-link"})),
              std::vector<std::string>{"a-direct"});
    EXPECT_EQ(UsageBodies::usageScanOwners({"a-direct", "a-link"}, resolved, linkIf({"a-link"})),
              std::vector<std::string>{"a-direct"});
    EXPECT_EQ(UsageBodies::usageScanOwners({"a1", "a2", "b"}, resolved, linkIf({"a1", "a2"})),
              (std::vector<std::string>{"a1", "b"}))
        << "reached only through links: the first";
    EXPECT_EQ(UsageBodies::usageScanOwners({"a1", "a2"}, resolved, linkIf({})),
              std::vector<std::string>{"a1"});
}

TEST(UsageBodies, AForcedLimitsRefreshReusesTheCodexSignalsAndAScheduledOneReadsThemAgain) {
    UsageBodiesFixture f;
    f.liveDirs = {f.configDir("claude")};
    f.scheduler->refreshClaudeUsageIfStale();
    f.settle();
    ASSERT_EQ(f.codexReads, 1);
    f.takeScanned();

    f.scheduler->refreshLimitsIfDue(true);
    f.settle();
    EXPECT_EQ(f.codexReads, 1) << "a forced refresh does not read the Codex homes";
    EXPECT_TRUE(f.takeScanned().empty()) << "and no limits refresh scans transcripts";
    ASSERT_EQ(f.metersFrom.size(), 2U);
    EXPECT_EQ(f.metersFrom.back(), f.metersFrom.front()) << "the captured Codex signals are built in";

    f.scheduler->updateLimitsTimer(true);
    f.clock.advance(seconds(30));
    f.scheduler->refreshLimitsIfDue(false);
    f.settle();
    EXPECT_EQ(f.codexReads, 2);
    EXPECT_EQ(f.publishedKeys(), (std::vector<std::string>{"pass 1", "pass 2", "pass 3"}));
}

TEST(UsageBodies, ALimitsResultThatArrivesAfterAScanStartedChangesNothing) {
    UsageBodiesFixture f;
    f.liveDirs = {f.configDir("claude")};
    f.scheduler->refreshClaudeUsageIfStale();
    f.settle();

    f.scheduler->updateLimitsTimer(true);
    f.clock.advance(seconds(121));
    f.scheduler->refreshLimitsIfDue(false);
    f.scheduler->refreshClaudeUsageIfStale();
    ASSERT_TRUE(f.scheduler->limitsRefreshInFlight());
    ASSERT_TRUE(f.scheduler->usageScanInFlight());
    f.settle();
    EXPECT_EQ(f.passes, 3) << "both bodies ran";
    EXPECT_EQ(f.publishedKeys(), (std::vector<std::string>{"pass 1", "pass 3"}))
        << "the limits result was dropped";
    EXPECT_FALSE(f.scheduler->limitsRefreshInFlight());
    f.scheduler->updateLimitsTimer(false);
}

} // namespace
} // namespace vidav::testing
