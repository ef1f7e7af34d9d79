// The usage scan's bodies with their standard readers over a temporary home, on a real background queue, and
// the real bridge in status-line mode writing a folder's usage cache: what turns a user's status lines into
// meter rows.
#pragma once

#include "TestClock.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Vidav/AccountUsage/UsageBodies.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {

/// The scan bodies with the standard readers over the given folders and Codex homes' signals; no card is
/// read, and the meters published are kept.
struct MeterPipeline final : UsageMeterCards {
    TemporaryDirectory root{"vidav-meter-pipeline"};
    std::string home = (root.path() / "home").string();
    TestClock clock{std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SerialQueue reads{"meter-pipeline"};
    std::vector<std::string> liveDirs;
    std::vector<UsageDirSignals> codexHomes;
    std::vector<std::vector<AccountMeter>> published;
    std::shared_ptr<UsageBodies> bodies;
    std::unique_ptr<UsageScheduler> scheduler;

    /// Over `homeDir`, or a home of its own under the temporary folder.
    explicit MeterPipeline(std::string homeDir = {}) {
        if (!homeDir.empty())
            home = std::move(homeDir);
        std::filesystem::create_directories(home);
        UsageReaders readers = UsageReaders::standard();
        readers.liveConfigDirs = [this] { return liveDirs; };
        readers.codexSignals = [this](TimePoint) { return codexHomes; };
        // The day's totals start again at local midnight, which a run just before it would cross between two
        // scans: the pipeline's day is the one it starts in.
        readers.scan = [day = ClaudeUsageScanner::localDayStart(clock.now())](
                           const std::string& claudeHome, TimePoint now, UsageFileCache& cache) {
            return ClaudeUsageScanner::scan(claudeHome, now, cache, [day](TimePoint) { return day; });
        };
        UsageBodies::Setup setup;
        setup.clock = clock.clock();
        setup.queue = &reads;
        setup.readers = std::move(readers);
        setup.cards = this;
        setup.homeDir = home;
        bodies = std::make_shared<UsageBodies>(std::move(setup));
        scheduler = std::make_unique<UsageScheduler>(clock.clock(), queue, settings, bodies->work());
    }
    UsageSessionMaps sessionMaps() override { return {}; }
    void publish(std::vector<AccountMeter> meters) override { published.push_back(std::move(meters)); }

    /// One usage scan, applied.
    const std::vector<AccountMeter>& scan() {
        clock.advance(std::chrono::seconds(121));
        scheduler->refreshClaudeUsageIfStale();
        reads.waitUntilIdle();
        queue.runPending();
        return published.back();
    }
    /// What Claude Code hands its status line, through the real bridge in status-line mode for the folder
    /// `dir`: the bridge keeps the rate limits in the folder's usage cache.
    void statusLine(const std::string& dir, const std::string& payload) const {
        const std::filesystem::path input = root.path() / "status-line-payload.json";
        writeFile(input, payload);
        const auto output = ProcessRunner::run(
            "/bin/sh", {"-c", "exec \"$0\" --statusline < \"$1\"", paths::bridge, input.string()},
            std::map<std::string, std::string>{{"HOME", home}, {"CLAUDE_CONFIG_DIR", dir}}, 30);
        ASSERT_TRUE(output.has_value()) << "the bridge did not run";
    }
    /// A status-line payload of `session` with the five-hour and weekly windows used and reset as given.
    static std::string rateLimitsPayload(const std::string& session, int fiveHourUsed,
                                         TimePoint fiveHourReset, int weekUsed, TimePoint weekReset) {
        const auto seconds = [](TimePoint at) {
            return std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count());
        };
        std::string payload = R"({"session_id":")";
        payload += session;
        payload += R"(","rate_limits":{"five_hour":{"used_percentage":)";
        payload += std::to_string(fiveHourUsed);
        payload += R"(,"resets_at":)";
        payload += seconds(fiveHourReset);
        payload += R"(},"seven_day":{"used_percentage":)";
        payload += std::to_string(weekUsed);
        payload += R"(,"resets_at":)";
        payload += seconds(weekReset);
        payload += "}}}";
        return payload;
    }
};

} // namespace vidav::testing
