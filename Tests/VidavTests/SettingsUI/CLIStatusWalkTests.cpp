#include "Vidav/SettingsUI/CLIStatusWalk.h"

#include "../Installer/InstallerHome.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using StatusMap = CLIStatusWalk::StatusMap;

/// Walks run only when the test says so, so a test can hold one open while others call.
class CLIStatusWalkTests : public ::testing::Test {
protected:
    CLIStatusWalk::Runner heldRunner() {
        return [this](std::function<void()> work) { held.push_back(std::move(work)); };
    }
    /// Runs the oldest held walk and hands its result to the main queue.
    void endWalk() {
        ASSERT_FALSE(held.empty());
        auto work = std::move(held.front());
        held.pop_front();
        work();
        queue.runPending();
    }
    CLIStatusWalk::Sources sources() {
        return [this] {
            ++walks;
            return std::vector<std::string>{"claude", "codex"};
        };
    }
    /// Each walk reads the value the test has set for it when it ran.
    CLIStatusWalk::Read read() {
        return [this](const std::string& key) { return key == "codex" ? codexInstalled : true; };
    }
    CLIStatusWalk::Done into(std::optional<StatusMap>& slot) {
        return [&slot](StatusMap map) { slot = std::move(map); };
    }

    ManualMainQueue queue;
    std::deque<std::function<void()>> held;
    InMemorySettingsBackend defaults;
    CLIStatusWalk walk{queue, heldRunner()};
    int walks = 0;
    bool codexInstalled = false;
};

TEST_F(CLIStatusWalkTests, TwoUnforcedCallsShareOneWalk) {
    std::optional<StatusMap> first, second;
    walk.refreshed(false, false, defaults, sources(), read(), into(first));
    walk.refreshed(false, false, defaults, sources(), read(), into(second));
    EXPECT_EQ(held.size(), 1u);
    endWalk();
    const StatusMap expected{{"claude", true}, {"codex", false}};
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(CLIStatusWalk::storedSnapshot(defaults), expected);
}

TEST_F(CLIStatusWalkTests, AForcedCallDuringAnOlderWalkPublishesOnlyTheNewerWalk) {
    std::optional<StatusMap> older, forced;
    walk.refreshed(false, false, defaults, sources(), read(), into(older));
    codexInstalled = true; // the change the forced call was made after; the held walk has not read yet
    walk.refreshed(true, false, defaults, sources(), read(), into(forced));
    endWalk(); // the older walk reads true too, but began before the announcement
    EXPECT_EQ(older, std::nullopt);
    EXPECT_EQ(walk.latest(), std::nullopt);
    EXPECT_FALSE(defaults.value(CLIStatusWalk::snapshotKey));
    ASSERT_EQ(held.size(), 1u);
    codexInstalled = false;
    endWalk();
    const StatusMap expected{{"claude", true}, {"codex", false}};
    EXPECT_EQ(walks, 2);
    EXPECT_EQ(older, expected);
    EXPECT_EQ(forced, expected);
    EXPECT_EQ(CLIStatusWalk::storedSnapshot(defaults), expected);
}

TEST_F(CLIStatusWalkTests, AnUnforcedCallAfterAPromiseWaitsForTheForcedWalk) {
    std::optional<StatusMap> running, unforced, forced;
    walk.refreshed(false, false, defaults, sources(), read(), into(running));
    walk.promise();
    walk.refreshed(false, false, defaults, sources(), read(), into(unforced));
    endWalk();
    // Nothing is answered while the announced refresh has not started its walk.
    queue.runPending();
    EXPECT_EQ(unforced, std::nullopt);
    EXPECT_EQ(running, std::nullopt);
    EXPECT_TRUE(held.empty());

    codexInstalled = true;
    walk.refreshed(true, true, defaults, sources(), read(), into(forced));
    queue.runPending();
    EXPECT_EQ(unforced, std::nullopt);
    endWalk();
    queue.runPending();
    const StatusMap expected{{"claude", true}, {"codex", true}};
    EXPECT_EQ(forced, expected);
    EXPECT_EQ(unforced, expected);
    EXPECT_EQ(running, expected);
    EXPECT_EQ(walks, 2);
}

TEST_F(CLIStatusWalkTests, AForcedCallDuringAnotherForcedWalkWalksAgain) {
    std::optional<StatusMap> first, second;
    walk.promise();
    walk.refreshed(true, true, defaults, sources(), read(), into(first));
    walk.refreshed(true, false, defaults, sources(), read(), into(second));
    endWalk();
    // The second forced call's announcement came after the first walk began: it walks again.
    ASSERT_EQ(held.size(), 1u);
    codexInstalled = true;
    endWalk();
    queue.runPending();
    EXPECT_EQ(walks, 2);
    // The first walk began before the second announcement, so it is not published: both get the second's.
    EXPECT_EQ(first, (StatusMap{{"claude", true}, {"codex", true}}));
    EXPECT_EQ(second, first);
}

/// Counts writes, so an unchanged answer can be seen to leave the store alone.
class CountingSettingsBackend final : public SettingsBackend {
public:
    std::optional<JSONValue> storedValue(const std::string& key) const override {
        return inner.storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        ++writes;
        inner.setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override { inner.removeValue(key); }
    InMemorySettingsBackend inner;
    int writes = 0;
};

TEST_F(CLIStatusWalkTests, TheSnapshotIsWrittenOnlyWhenTheAnswerChanges) {
    CountingSettingsBackend counted;
    std::optional<StatusMap> answer;
    for (int round = 0; round < 2; ++round) {
        walk.refreshed(false, false, counted, sources(), read(), into(answer));
        endWalk();
    }
    EXPECT_EQ(counted.writes, 1);
    codexInstalled = true;
    walk.refreshed(false, false, counted, sources(), read(), into(answer));
    endWalk();
    EXPECT_EQ(counted.writes, 2);
}

TEST_F(CLIStatusWalkTests, AStoredSnapshotWithANonBooleanValueCountsAsEmpty) {
    struct Case {
        const char* stored;
        StatusMap expected;
    };
    const std::vector<Case> cases{
        {R"({"claude":true,"codex":false})", {{"claude", true}, {"codex", false}}},
        {R"({"claude":true,"codex":1})", {}},
        {R"({"claude":"yes"})", {}},
        {R"([true])", {}},
        {R"(true)", {}},
    };
    for (const Case& c : cases) {
        defaults.setValue(CLIStatusWalk::snapshotKey, *parseJSON(c.stored));
        EXPECT_EQ(CLIStatusWalk::storedSnapshot(defaults), c.expected) << c.stored;
    }
    // A malformed snapshot is replaced by the next answer.
    defaults.setValue(CLIStatusWalk::snapshotKey, *parseJSON(R"({"claude":1})"));
    std::optional<StatusMap> answer;
    walk.refreshed(false, false, defaults, sources(), read(), into(answer));
    endWalk();
    EXPECT_EQ(CLIStatusWalk::storedSnapshot(defaults), (StatusMap{{"claude", true}, {"codex", false}}));
}

class CLIStatusWalkShippedTests : public testing::InstallerHome {};

TEST_F(CLIStatusWalkShippedTests, TheKeysHoldOpencodeAndTheRemovableKeyButNeverVirare) {
    ASSERT_TRUE(
        ConfigInstaller::addCustomCLI(*store, "Mine", "mine", "mine/hooks.json", HookFormat::claude, "hooks")
            .ok);
    const std::vector<std::string> keys = CLIStatusWalk::shippedSources(*store);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "virare"), 0);
    EXPECT_EQ(keys[keys.size() - 3], "mine");
    EXPECT_EQ(keys[keys.size() - 2], "opencode");
    EXPECT_EQ(keys.back(), CLIStatusWalk::removableHooksKey);
}

TEST_F(CLIStatusWalkShippedTests, ClineSwitchedOffReadsNoneOfItsFiles) {
    ASSERT_TRUE(ConfigInstaller::setEnabled("cline", true, *store));
    ASSERT_TRUE(CLIStatusWalk::shippedRead(*store)("cline"));
    // Its hook files stay in place; with the switch off they are not read, so they count for nothing.
    store->setValue("cli_enabled_cline", false);
    ASSERT_TRUE(ConfigInstaller::isInstalled("cline"));
    EXPECT_FALSE(CLIStatusWalk::shippedRead(*store)("cline"));
    // The switch is read in the store the read is given.
    InMemorySettingsBackend switchedOn;
    switchedOn.setValue("cli_enabled_cline", true);
    EXPECT_TRUE(CLIStatusWalk::shippedRead(switchedOn)("cline"));
}

} // namespace
} // namespace vidav
