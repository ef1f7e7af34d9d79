// The chat window observer: when it polls, the fail-safe after a trip, and the hand-over to the main thread.
// Inline observers tick on the test's thread; the queued one runs its ticks on the real "claude-window"
// queue, with its two-second timer on the manual main queue.
#include "FakeClaudeWindowTree.h"
#include "Vidav/Claudechat/ClaudeWindowObserver.h"
#include "Vidav/Claudechat/ClaudechatWindowChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::FakeChatButton;
using testing::FakeChatPage;
using testing::FakeClaudeWindowTree;

constexpr std::string_view observedChatA = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr std::string_view observedChatB = "9b2c1a7e-0000-4000-8000-00000000000b";

struct ObserverHarness {
    std::shared_ptr<FakeClaudeWindowTree> tree = std::make_shared<FakeClaudeWindowTree>();
    std::shared_ptr<InMemoryClaudeWindowOwnershipMemo> memo =
        std::make_shared<InMemoryClaudeWindowOwnershipMemo>();
    ManualMainQueue queue;
    ClaudeWindowAppFacts facts{.sourceEnabled = true, .hasFreshChatCard = true, .answeringChats = {}};
    std::vector<ClaudeWindowReport> delivered;
    std::vector<std::string> lines;
    std::vector<bool> trustSeen;
    std::unique_ptr<ClaudeWindowObserver> observer;

    explicit ObserverHarness(bool inlineTicks,
                             ClaudeWindowProbe::Limits limits = ClaudechatWindowChannel::limits) {
        ClaudeWindowObserver::Callbacks callbacks;
        callbacks.appFacts = [this] { return facts; };
        callbacks.deliver = [this](const ClaudeWindowReport& report) { delivered.push_back(report); };
        callbacks.log = [this](std::string_view line) { lines.emplace_back(line); };
        callbacks.trustSeen = [this](bool trusted) { trustSeen.push_back(trusted); };
        observer = std::make_unique<ClaudeWindowObserver>(
            tree, inlineTicks, limits, memo, queue, VidavClock{[this] { return queue.now(); }},
            std::move(callbacks), [tree = tree] { return tree->uptime(); });
        tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    }
    TimePoint now() const { return queue.now(); }
    std::size_t attaches() const {
        const auto calls = tree->calls();
        return static_cast<std::size_t>(std::ranges::count_if(
            calls, [](const std::string& call) { return call.starts_with("applicationElement"); }));
    }
    /// Lets the queued ticks run and lands their reports.
    void land() {
        observer->waitForTicks();
        queue.runPending();
    }
    std::size_t count(std::string_view line) const {
        return static_cast<std::size_t>(std::ranges::count(lines, line));
    }
};

TEST(ClaudeWindowObserverGate, WithoutTheChatAppNothingTicksButTheTrustIsStillTold) {
    ObserverHarness harness(true);
    harness.tree->pid.reset();
    harness.observer->reconcile(harness.now());
    harness.observer->poll(harness.now());
    EXPECT_EQ(harness.attaches(), 0U);
    EXPECT_TRUE(harness.delivered.empty());
    EXPECT_TRUE(harness.lines.empty());
    EXPECT_EQ(harness.trustSeen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(harness.observer->isPolling());
}

TEST(ClaudeWindowObserverGate, MissingTrustIsLoggedOnceForTheObserversLife) {
    ObserverHarness harness(true);
    harness.tree->trusted = false;
    for (int sweep = 0; sweep < 3; ++sweep)
        harness.observer->reconcile(harness.now());
    EXPECT_EQ(harness.count("claude window: accessibility not granted, window observation off"), 1U);
    EXPECT_EQ(harness.lines.size(), 1U);
    EXPECT_EQ(harness.trustSeen, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(harness.attaches(), 0U);
}

TEST(ClaudeWindowObserverGate, TheFirstTickComesFromReconcileAndTheSourceGoingOffSendsOneLastClosed) {
    ObserverHarness harness(true);
    harness.tree->manualAccessibility = true;
    harness.observer->reconcile(harness.now());
    ASSERT_EQ(harness.delivered.size(), 1U);
    EXPECT_EQ(harness.delivered[0].kind, ClaudeWindowReport::Kind::observed);
    EXPECT_TRUE(harness.observer->isPolling());
    harness.observer->reconcile(harness.now());
    EXPECT_EQ(harness.delivered.size(), 1U) << "while polling the timer drives the ticks";
    harness.observer->poll(harness.now() + 2s);
    EXPECT_EQ(harness.delivered.size(), 2U);

    harness.facts.sourceEnabled = false;
    harness.observer->reconcile(harness.now() + 3s);
    ASSERT_EQ(harness.delivered.size(), 3U);
    EXPECT_EQ(harness.delivered.back(), ClaudeWindowReport::closed());
    EXPECT_FALSE(harness.observer->isPolling());
    EXPECT_FALSE(harness.observer->probe().isAttached());
    harness.observer->reconcile(harness.now() + 6s);
    EXPECT_EQ(harness.delivered.size(), 3U);
}

TEST(ClaudeWindowObserverFailSafe, ATripBlamingOneChatHoldsWhileItAnswersAndAnotherChatRearmsIt) {
    ClaudeWindowProbe::Limits limits = ClaudechatWindowChannel::limits;
    limits.continuousFiring = 5.0;
    ObserverHarness harness(true, limits);
    TimePoint at = harness.now();
    harness.observer->reconcile(at);
    ASSERT_EQ(harness.delivered.back(), ClaudeWindowReport::warming());
    harness.observer->poll(at += 4s);
    ASSERT_EQ(harness.delivered.back().kind, ClaudeWindowReport::Kind::observed);
    harness.observer->poll(at += 6s);
    ASSERT_EQ(harness.delivered.back(), ClaudeWindowReport::disabled());
    EXPECT_TRUE(harness.observer->holdsFailSafe());
    EXPECT_FALSE(harness.observer->isPolling());
    EXPECT_EQ(harness.tree->writes, (std::vector<bool>{true, false})) << "the trip released the tree";
    const std::size_t reports = harness.delivered.size();

    harness.facts.answeringChats = {std::string(observedChatA)};
    harness.observer->reconcile(at += 3s);
    harness.observer->reconcile(at += 3s);
    EXPECT_TRUE(harness.observer->holdsFailSafe()) << "the blamed chat answering again";
    EXPECT_EQ(harness.delivered.size(), reports);

    harness.facts.answeringChats = {std::string(observedChatA), std::string(observedChatB)};
    harness.observer->reconcile(at += 3s);
    EXPECT_FALSE(harness.observer->holdsFailSafe());
    EXPECT_EQ(harness.count("claude window: fail-safe re-armed"), 1U);
    EXPECT_TRUE(harness.observer->isPolling());
    EXPECT_EQ(harness.delivered.back(), ClaudeWindowReport::warming()) << "a fresh attach and warm-up";
    EXPECT_EQ(harness.tree->writes, (std::vector<bool>{true, false, true}));
}

TEST(ClaudeWindowObserverFailSafe, ANewChatAppProcessRearms) {
    ClaudeWindowProbe::Limits limits = ClaudechatWindowChannel::limits;
    limits.unresolvedTicks = 1;
    ObserverHarness harness(true, limits);
    harness.tree->manualAccessibility = true;
    harness.tree->show({FakeChatPage{.url = "https://example.com/"}});
    harness.observer->reconcile(harness.now());
    ASSERT_EQ(harness.delivered.back(), ClaudeWindowReport::disabled());
    harness.facts.answeringChats = {"any"};
    harness.tree->pid = FakeClaudeWindowTree::chatPid + 1;
    harness.tree->show({FakeChatPage{}});
    harness.observer->reconcile(harness.now());
    EXPECT_FALSE(harness.observer->holdsFailSafe());
    EXPECT_EQ(harness.delivered.back().kind, ClaudeWindowReport::Kind::observed);
}

TEST(ClaudeWindowObserverQueue, TicksRunOnTheQueueAndTheTimerPollsEveryTwoSeconds) {
    ObserverHarness harness(false);
    harness.tree->manualAccessibility = true;
    harness.observer->reconcile(harness.now());
    EXPECT_EQ(harness.observer->pending(), 1);
    harness.land();
    ASSERT_EQ(harness.delivered.size(), 1U);
    EXPECT_EQ(harness.observer->pending(), 0);
    for (std::size_t poll = 2; poll <= 3; ++poll) {
        harness.queue.advance(1900ms);
        harness.land();
        EXPECT_EQ(harness.delivered.size(), poll - 1) << "not yet two seconds";
        harness.queue.advance(100ms);
        harness.land();
        ASSERT_EQ(harness.delivered.size(), poll);
        EXPECT_EQ(
            harness.delivered.back(),
            ClaudeWindowReport::observed({ClaudeWindowReading{std::string(observedChatA), true, false}}));
    }
    harness.observer->shutdown();
    harness.queue.advance(10s);
    EXPECT_EQ(harness.delivered.size(), 3U) << "no timer after shutdown";
}

TEST(ClaudeWindowObserverQueue, ShutdownReleasesTheTreeAtOnceAndDropsAQueuedReport) {
    // Warmed up before the next poll, so that tick reads the tree and the held reads keep it in flight: a
    // tick still warming up reads nothing, and its report could land while advance() runs the main queue.
    ClaudeWindowProbe::Limits limits = ClaudechatWindowChannel::limits;
    limits.warmUp = 1.0;
    ObserverHarness harness(false, limits);
    harness.observer->reconcile(harness.now());
    harness.land();
    ASSERT_EQ(harness.delivered.back(), ClaudeWindowReport::warming());
    // The next tick runs while the main queue is not being run, so its report waits there, not yet landed.
    harness.tree->holdReads();
    harness.queue.advance(2s);
    harness.tree->releaseReads();
    harness.observer->waitForTicks();
    ASSERT_EQ(std::ranges::count(harness.tree->calls(), "copyValue AXWindows"), 1)
        << "the held tick is one that reads the windows";
    harness.observer->shutdown();
    EXPECT_EQ(harness.tree->writes, (std::vector<bool>{true, false})) << "released before shutdown returned";
    EXPECT_EQ(harness.count("claude window: tree released"), 1U);
    EXPECT_EQ(harness.memo->ownedPid(), std::nullopt);
    harness.queue.runPending();
    EXPECT_EQ(harness.delivered.size(), 1U) << "the queued report is dropped";
    harness.observer->reconcile(harness.now());
    EXPECT_EQ(harness.attaches(), 1U) << "a stopped observer does nothing";
}

} // namespace
} // namespace vidav
