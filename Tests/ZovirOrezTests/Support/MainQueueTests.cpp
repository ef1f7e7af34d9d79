#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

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
