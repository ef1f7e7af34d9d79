#include "Vidav/Qt/Support/QtMainQueue.h"

#include "MainQueueContract.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

/// How much longer than asked a real event loop may take before a test gives up on it: timers on a loaded
/// machine fire late, never early.
constexpr auto lateness = 10s;

class QtMainQueueHarness final : public testing::MainQueueHarness {
public:
    MainQueue& queue() override { return queue_; }
    Duration elapsed() override { return std::chrono::steady_clock::now() - start_; }
    bool runUntil(const std::function<bool()>& done, Duration patience) override {
        QTimer giveUp;
        giveUp.setSingleShot(true);
        giveUp.start(std::chrono::ceil<std::chrono::milliseconds>(patience + lateness));
        QCoreApplication::processEvents();
        while (!done() && giveUp.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    }
    std::size_t waitingCount() override { return queue_.waitingCount(); }

    QObject& context() { return context_; }

private:
    QObject context_;
    QtMainQueue queue_{&context_};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

// The suite's own namespace, as gtest requires.
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, MainQueueContract, QtMainQueueHarness);
} // namespace testing

namespace {

TEST(QtMainQueue, DelaysTooLongForATimerWaitOnArmedTimersInStepsQtCanCount) {
    QtMainQueueHarness harness;
    const std::chrono::milliseconds delays[] = {
        std::chrono::milliseconds{std::int64_t{1} << 31},
        std::chrono::milliseconds{(std::int64_t{1} << 32) + 5},
        std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()),
    };
    for (const auto delay : delays)
        harness.queue().postAfter(delay, [] { FAIL() << "ran long before its time"; });
    harness.queue().postAfter(Duration::max(), [] { FAIL() << "ran although it never should"; });

    const auto timers = harness.context().findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 4);
    for (const QTimer* timer : timers) {
        EXPECT_TRUE(timer->isActive());
        EXPECT_GE(timer->intervalAsDuration(), 24h * 24) << "each step is as long as a timer goes";
    }
}

TEST(QtMainQueue, WorkThatPostsItsNextStepAsItRunsWaitsOnTheTimerItRanOn) {
    // A clock's ticks, each posting the next as it runs: one timer serves them all, with no timer made and
    // none left to delete at each step.
    QtMainQueueHarness harness;
    MainQueue& queue = harness.queue();
    int ran = 0;
    std::vector<const QTimer*> timersSeen;
    std::function<void()> step = [&] {
        ++ran;
        for (const QTimer* timer : harness.context().findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (std::find(timersSeen.begin(), timersSeen.end(), timer) == timersSeen.end())
                timersSeen.push_back(timer);
        if (ran < 20)
            queue.postAfter(1ms, step);
    };
    queue.postAfter(1ms, step);
    ASSERT_TRUE(harness.runUntil([&] { return ran == 20; }, 20 * 1ms));
    EXPECT_EQ(timersSeen.size(), 1u);
    EXPECT_EQ(harness.waitingCount(), 0u);

    // A timer kept for the next work is no work waiting, and a cancel of work that ran drops nothing.
    bool later = false;
    const CancelHandle ranAlready = queue.postAfter(1ms, [&] { later = true; });
    ASSERT_TRUE(harness.runUntil([&] { return later; }, 1ms));
    ranAlready.cancel();
    EXPECT_EQ(harness.waitingCount(), 0u);
    bool next = false;
    queue.postAfter(1ms, [&] { next = true; });
    EXPECT_EQ(harness.waitingCount(), 1u);
    EXPECT_TRUE(harness.runUntil([&] { return next; }, 1ms));
    EXPECT_EQ(harness.context().findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(QtMainQueue, DelayedWorkPostedFromAnotherThreadWaitsOnATimerInTheContextsThread) {
    QtMainQueueHarness harness;
    std::thread poster([&] { harness.queue().postAfter(Duration::max(), [] {}); });
    poster.join();
    EXPECT_EQ(harness.waitingCount(), 1u);
    EXPECT_TRUE(harness.context().findChildren<QTimer*>().isEmpty()) << "armed only on the context's thread";

    QCoreApplication::processEvents();
    const auto timers = harness.context().findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers.front()->isActive());
    EXPECT_EQ(timers.front()->thread(), harness.context().thread());
}

TEST(QtMainQueue, CancellingADayLongWaitFreesItsTimerAndTaskAtOnce) {
    QtMainQueueHarness harness;
    MainQueue& queue = harness.queue();
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    std::vector<CancelHandle> handles;
    for (int i = 0; i < 100; ++i)
        handles.push_back(queue.postAfter(24h, [held] { ++*held; }));
    held.reset();
    ASSERT_EQ(harness.waitingCount(), 100u);
    ASSERT_EQ(harness.context().findChildren<QTimer*>().size(), 100);

    for (const CancelHandle& handle : handles)
        handle.cancel();
    EXPECT_EQ(harness.waitingCount(), 0u);
    EXPECT_TRUE(harness.context().findChildren<QTimer*>().isEmpty());
    EXPECT_TRUE(watch.expired()) << "the tasks went with their timers";
    for (const CancelHandle& handle : handles)
        handle.cancel();
    EXPECT_EQ(harness.waitingCount(), 0u) << "a second cancel drops nothing more";
}

TEST(QtMainQueue, ACancelFromAnotherThreadFreesTheTimerOnTheContextsThread) {
    QtMainQueueHarness harness;
    MainQueue& queue = harness.queue();
    const CancelHandle armed = queue.postAfter(24h, [] {});
    std::thread([&] { armed.cancel(); }).join();
    EXPECT_EQ(harness.waitingCount(), 1u) << "the timer belongs to the context's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.waitingCount(), 0u);
    EXPECT_TRUE(harness.context().findChildren<QTimer*>().isEmpty());

    // Posted from another thread and cancelled before the context's thread armed it: no timer at all.
    CancelHandle unarmed;
    std::thread([&] { unarmed = queue.postAfter(24h, [] {}); }).join();
    unarmed.cancel();
    EXPECT_EQ(harness.waitingCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.context().findChildren<QTimer*>().isEmpty());
}

TEST(QtMainQueue, DestroyingTheContextDropsWaitingWorkAndReleasesWhatItHolds) {
    auto context = std::make_unique<QObject>();
    QtMainQueue queue(context.get());
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    queue.post([held] { ++*held; });
    queue.postAfter(0s, [held] { ++*held; });
    queue.postAfter(1h, [held] { ++*held; });
    queue.postAfter(Duration::max(), [held] { ++*held; });
    std::thread poster([&] { queue.postAfter(1h, [held] { ++*held; }); });
    poster.join();
    held.reset();
    EXPECT_EQ(queue.waitingCount(), 3u);

    context.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.expired()) << "no work outlives its context";
    EXPECT_EQ(queue.waitingCount(), 0u);
}

} // namespace
} // namespace vidav
