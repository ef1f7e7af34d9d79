#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include "MainQueueContract.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class ManualMainQueueHarness final : public testing::MainQueueHarness {
public:
    MainQueue& queue() override { return queue_; }
    Duration elapsed() override { return queue_.now() - start_; }
    bool runUntil(const std::function<bool()>& done, Duration patience) override {
        queue_.runPending();
        if (!done())
            queue_.advance(patience);
        return done();
    }
    std::size_t waitingCount() override { return queue_.pendingCount(); }

private:
    ManualMainQueue queue_;
    TimePoint start_ = queue_.now();
};

} // namespace

// The suite's own namespace, as gtest requires.
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Manual, MainQueueContract, ManualMainQueueHarness);
} // namespace testing

namespace {

TEST(DeadlineAfter, AddsDelaysWithoutOverflowingAndNeverGoesBack) {
    using Clock = std::chrono::system_clock;
    using Point = std::chrono::time_point<Clock, Duration>;
    const Point epoch{};
    const Point recent{std::chrono::seconds{1'700'000'000}};
    const Point longAgo{-std::chrono::hours{24 * 365 * 250}};
    struct Case {
        const char* name;
        Point start;
        Duration delay;
        Point expected;
    };
    const Case cases[] = {
        {"ordinary", recent, 5s, recent + 5s},
        {"zero", recent, 0s, recent},
        {"negative counts as none", recent, -5s, recent},
        {"most negative", recent, Duration::min(), recent},
        {"longest from the epoch", epoch, Duration::max(), Point::max()},
        {"longest from a recent time", recent, Duration::max(), Point::max()},
        {"just past the end", recent, Point::max() - recent + 1ns, Point::max()},
        {"exactly to the end", recent, Point::max() - recent, Point::max()},
        {"just before the end", recent, Point::max() - recent - 1ns, Point::max() - 1ns},
        {"longest from before the epoch", longAgo, Duration::max(), longAgo + Duration::max()},
        {"from the last time point", Point::max(), 1ns, Point::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deadlineAfter(c.start, c.delay), c.expected) << c.name;
}

TEST(ManualMainQueue, RunsPostedWorkInOrderIncludingWorkPostedWhileRunning) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("a"); });
    queue.post([&] {
        ran.push_back("b");
        queue.post([&] { ran.push_back("d"); });
    });
    queue.post([&] { ran.push_back("c"); });
    EXPECT_TRUE(ran.empty()) << "nothing runs until the test drains the queue";

    EXPECT_EQ(queue.runPending(), 4u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueue, DelayedWorkRunsOnlyWhenItsTimeComesAndSeesThatTime) {
    ManualMainQueue queue;
    const TimePoint start = queue.now();
    std::vector<std::pair<std::string, TimePoint>> ran;
    queue.postAfter(3s, [&] { ran.emplace_back("sweep", queue.now()); });
    queue.postAfter(2s, [&] { ran.emplace_back("save", queue.now()); });

    EXPECT_EQ(queue.runPending(), 0u);
    EXPECT_EQ(queue.advance(1999ms), 0u);
    EXPECT_TRUE(ran.empty());

    EXPECT_EQ(queue.advance(5s), 2u);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, "save");
    EXPECT_EQ(ran[0].second, start + 2s);
    EXPECT_EQ(ran[1].first, "sweep");
    EXPECT_EQ(ran[1].second, start + 3s);
    EXPECT_EQ(queue.now(), start + 1999ms + 5s);
}

TEST(ManualMainQueue, RearmingTimerRunsEachPeriodWithinOneAdvance) {
    ManualMainQueue queue;
    int ticks = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        queue.postAfter(3s, tick);
    };
    queue.postAfter(3s, tick);
    queue.advance(10s);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualMainQueue, CancelledWorkNeverRuns) {
    ManualMainQueue queue;
    bool ran = false;
    CancelHandle handle = queue.postAfter(2s, [&] { ran = true; });
    EXPECT_EQ(queue.pendingCount(), 1u);
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(1h);
    EXPECT_FALSE(ran);

    // Cancelling from inside earlier work at the same time also wins.
    bool second = false;
    CancelHandle later;
    queue.postAfter(1s, [&] { later.cancel(); });
    later = queue.postAfter(1s, [&] { second = true; });
    queue.advance(1s);
    EXPECT_FALSE(second);
}

TEST(ManualMainQueue, WorkPostedForNeverOutlastsTheEndOfTimeButPlainWorkStillRunsThere) {
    ManualMainQueue queue;
    bool never = false;
    const CancelHandle handle = queue.postAfter(Duration::max(), [&] { never = true; });
    int century = 0;
    queue.postAfter(std::chrono::hours{24 * 365 * 100}, [&] { ++century; });

    EXPECT_EQ(queue.advance(std::chrono::hours{24 * 365 * 100}), 1u)
        << "a long delay the clock can hold still runs";
    EXPECT_EQ(century, 1);
    EXPECT_EQ(queue.advance(Duration::max()), 0u);
    EXPECT_EQ(queue.now(), TimePoint::max());
    EXPECT_FALSE(never);
    EXPECT_EQ(queue.pendingCount(), 1u);

    // At the clock's last time point, work that is due now still runs, and delayed work never does.
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("posted"); });
    queue.postAfter(0s, [&] { ran.push_back("zero"); });
    queue.postAfter(1ns, [&] { ran.push_back("delayed"); });
    EXPECT_EQ(queue.runPending(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "zero"}));

    handle.cancel();
    EXPECT_EQ(queue.pendingCount(), 1u) << "only the delayed work posted at the end is left";
    EXPECT_FALSE(never);
}

TEST(ManualMainQueue, TimeNeverMovesBack) {
    ManualMainQueue queue;
    const TimePoint start = queue.now();
    bool ran = false;
    queue.postAfter(1s, [&] { ran = true; });
    EXPECT_EQ(queue.advance(-1h), 0u);
    EXPECT_EQ(queue.advance(Duration::min()), 0u);
    EXPECT_EQ(queue.now(), start);
    EXPECT_EQ(queue.advance(1s), 1u);
    EXPECT_TRUE(ran);
}

TEST(SerialQueue, RunsTasksInOrderOffTheCallingThreadAndHandsResultsBack) {
    ManualMainQueue main;
    SerialQueue background("vidav.test");
    std::vector<int> results;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i) {
        background.async([&, i] {
            EXPECT_NE(std::this_thread::get_id(), caller);
            main.post([&results, i] { results.push_back(i); });
        });
    }
    background.waitUntilIdle();
    main.runPending();
    ASSERT_EQ(results.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)], i);
}

TEST(SerialQueue, DestructionFinishesQueuedWork) {
    int done = 0;
    {
        SerialQueue background("vidav.test");
        for (int i = 0; i < 10; ++i)
            background.async([&] { ++done; });
    }
    EXPECT_EQ(done, 10);
}

} // namespace
} // namespace vidav
