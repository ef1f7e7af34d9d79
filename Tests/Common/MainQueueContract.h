// What every MainQueue promises, written once and run against each implementation.
//
// A test binary includes this header once, defines a harness for its queue and instantiates the suite in
// namespace vidav::testing:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Manual, MainQueueContract, ManualMainQueueHarness);
//
// The cases only wait for delays of a few milliseconds and check order by what ran, so they hold both for a
// queue driven by hand against an injected clock and for one on a real event loop.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vidav::testing {

/// Drives one main queue for the contract suite. A harness is default-constructible and owns its queue.
class MainQueueHarness {
public:
    virtual ~MainQueueHarness() = default;

    virtual MainQueue& queue() = 0;

    /// How much of the queue's time has passed since the harness was made.
    virtual Duration elapsed() = 0;

    /// Runs ready work, and lets up to `patience` of the queue's time pass for delayed work, until `done`
    /// holds. A queue on a real event loop may wait longer than `patience` before giving up, never less.
    /// Returns whether `done` holds.
    virtual bool runUntil(const std::function<bool()>& done, Duration patience) = 0;

    /// Delayed work that is still waiting for its time: neither run nor dropped.
    virtual std::size_t waitingCount() = 0;
};

template <typename Harness> class MainQueueContract : public ::testing::Test {
protected:
    /// Runs work until a marker posted now with `delay` has run, so that everything due before it has too.
    void runPast(Duration delay) {
        bool markerRan = false;
        harness.queue().postAfter(delay, [&] { markerRan = true; });
        ASSERT_TRUE(harness.runUntil([&] { return markerRan; }, delay));
    }

    Harness harness;
};

TYPED_TEST_SUITE_P(MainQueueContract);

using namespace std::chrono_literals;

TYPED_TEST_P(MainQueueContract, PostedWorkRunsInPostingOrderAndWorkPostedByWorkRunsAfterIt) {
    MainQueue& queue = this->harness.queue();
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("a"); });
    queue.post([&] {
        ran.push_back("b");
        queue.post([&] {
            ran.push_back("d");
            queue.post([&] { ran.push_back("e"); });
        });
    });
    queue.post([&] { ran.push_back("c"); });
    EXPECT_TRUE(ran.empty()) << "posting never runs work in place";

    EXPECT_TRUE(this->harness.runUntil([&] { return ran.size() == 5; }, 0s));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TYPED_TEST_P(MainQueueContract, ZeroAndNegativeDelaysRunAsSoonAsPossibleInPostingOrder) {
    MainQueue& queue = this->harness.queue();
    std::vector<std::string> ran;
    queue.post([&] { ran.push_back("posted"); });
    queue.postAfter(0s, [&] { ran.push_back("zero"); });
    queue.postAfter(-5s, [&] { ran.push_back("negative"); });
    queue.postAfter(Duration::min(), [&] { ran.push_back("most negative"); });
    queue.post([&] { ran.push_back("posted last"); });

    EXPECT_TRUE(this->harness.runUntil([&] { return ran.size() == 5; }, 0s));
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "zero", "negative", "most negative", "posted last"}));
}

TYPED_TEST_P(MainQueueContract, DelayedWorkRunsInDeadlineOrderOnceItsDelayHasPassed) {
    MainQueue& queue = this->harness.queue();
    struct Run {
        std::string name;
        Duration due;
        Duration at;
    };
    std::vector<Run> ran;
    // Each delay counts from its own posting, which on a busy machine may come well after the one before.
    const auto postAfter = [&](std::string name, Duration delay) {
        const Duration due = this->harness.elapsed() + delay;
        queue.postAfter(delay, [&, name, due] { ran.push_back({name, due, this->harness.elapsed()}); });
    };
    postAfter("later", 40ms);
    postAfter("sooner", 10ms);
    postAfter("now", 0ms);

    EXPECT_TRUE(this->harness.runUntil([&] { return ran.size() == 3; }, 40ms));
    ASSERT_EQ(ran.size(), 3u);
    for (const Run& run : ran)
        EXPECT_GE(run.at, run.due) << run.name << " ran early";
    // A real timer counts whole milliseconds, so work due within one of other work may come first.
    for (std::size_t i = 1; i < ran.size(); ++i)
        EXPECT_LE(ran[i - 1].due, ran[i].due + 1ms) << ran[i - 1].name << " ran before " << ran[i].name;
}

TYPED_TEST_P(MainQueueContract, DelaysTooLongToWaitForStayWaitingAndNeverWrapAround) {
    MainQueue& queue = this->harness.queue();
    // Around the limits of a timer counted in int milliseconds, one that wraps round to a few
    // milliseconds, a century and the longest delays there are.
    const std::vector<Duration> delays{
        std::chrono::milliseconds{(std::int64_t{1} << 31) - 1},
        std::chrono::milliseconds{std::int64_t{1} << 31},
        std::chrono::milliseconds{(std::int64_t{1} << 32) + 5},
        std::chrono::hours{24 * 365 * 100},
        Duration::max() - 1ns,
        Duration::max(),
    };
    std::vector<CancelHandle> handles;
    int ran = 0;
    for (const Duration delay : delays)
        handles.push_back(queue.postAfter(delay, [&] { ++ran; }));

    this->runPast(20ms);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(this->harness.waitingCount(), delays.size()) << "each one is waiting, none was dropped";

    for (const CancelHandle& handle : handles)
        handle.cancel();
    this->runPast(1ms);
    EXPECT_EQ(ran, 0);
}

TYPED_TEST_P(MainQueueContract, CancelledWorkNeverRuns) {
    MainQueue& queue = this->harness.queue();
    std::vector<std::string> ran;
    const CancelHandle ready = queue.postAfter(0s, [&] { ran.push_back("ready"); });
    const CancelHandle delayed = queue.postAfter(5ms, [&] { ran.push_back("delayed"); });
    ready.cancel();
    const CancelHandle copy = delayed;
    copy.cancel();
    EXPECT_TRUE(delayed.isCancelled()) << "copies share one flag";

    // Earlier work may cancel later work that is already due.
    CancelHandle later;
    queue.post([&] { later.cancel(); });
    later = queue.postAfter(0s, [&] { ran.push_back("later"); });

    const CancelHandle nothing;
    nothing.cancel();
    EXPECT_FALSE(nothing.isValid());
    EXPECT_FALSE(nothing.isCancelled());

    this->runPast(15ms);
    EXPECT_TRUE(ran.empty()) << ran.front();
}

TYPED_TEST_P(MainQueueContract, CancellingWorkThatAlreadyRanIsHarmless) {
    MainQueue& queue = this->harness.queue();
    int ready = 0;
    int delayed = 0;
    const CancelHandle readyHandle = queue.postAfter(0s, [&] { ++ready; });
    const CancelHandle delayedHandle = queue.postAfter(5ms, [&] { ++delayed; });
    ASSERT_TRUE(this->harness.runUntil([&] { return ready == 1 && delayed == 1; }, 5ms));

    for (const CancelHandle& handle : {readyHandle, delayedHandle, readyHandle}) {
        handle.cancel();
        EXPECT_TRUE(handle.isCancelled());
    }
    this->runPast(5ms);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(delayed, 1);
    EXPECT_EQ(this->harness.waitingCount(), 0u);
}

TYPED_TEST_P(MainQueueContract, WorkCanPostMoreWorkOfEveryKind) {
    MainQueue& queue = this->harness.queue();
    std::vector<std::string> ran;
    int ticks = 0;
    std::function<void()> tick = [&] {
        if (++ticks < 3)
            queue.postAfter(5ms, tick);
    };
    queue.post([&] {
        ran.push_back("first");
        queue.postAfter(5ms, [&] { ran.push_back("delayed"); });
        queue.postAfter(0s, [&] { ran.push_back("ready"); });
        queue.post([&] { ran.push_back("posted"); });
        queue.postAfter(5ms, tick);
    });

    EXPECT_TRUE(this->harness.runUntil([&] { return ran.size() == 4 && ticks == 3; }, 15ms));
    // Ready work keeps its order; the delayed work may fall due in between on a busy machine.
    EXPECT_EQ(std::erase(ran, "delayed"), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "ready", "posted"}));
    EXPECT_EQ(ticks, 3) << "work that posts itself again runs once per delay";
}

TYPED_TEST_P(MainQueueContract, WorkPostedFromOtherThreadsRunsInEachThreadsOrder) {
    MainQueue& queue = this->harness.queue();
    constexpr int perThread = 200;
    std::vector<int> ranFirst;
    std::vector<int> ranSecond;
    int delayed = 0;
    // Each thread alternates plain posts with zero delays, which keep their place among posts.
    const auto poster = [&queue](std::vector<int>& into) {
        return [&queue, &into] {
            for (int i = 0; i < perThread; ++i) {
                if (i % 2 == 0)
                    queue.post([&into, i] { into.push_back(i); });
                else
                    queue.postAfter(0s, [&into, i] { into.push_back(i); });
            }
        };
    };
    std::thread first(poster(ranFirst));
    std::thread second(poster(ranSecond));
    std::thread third([&] { queue.postAfter(5ms, [&] { ++delayed; }); });
    first.join();
    second.join();
    third.join();

    EXPECT_TRUE(this->harness.runUntil(
        [&] { return ranFirst.size() == perThread && ranSecond.size() == perThread && delayed == 1; }, 5ms));
    std::vector<int> expected(perThread);
    for (int i = 0; i < perThread; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(ranFirst, expected);
    EXPECT_EQ(ranSecond, expected);
    EXPECT_EQ(delayed, 1);
}

REGISTER_TYPED_TEST_SUITE_P(MainQueueContract, PostedWorkRunsInPostingOrderAndWorkPostedByWorkRunsAfterIt,
                            ZeroAndNegativeDelaysRunAsSoonAsPossibleInPostingOrder,
                            DelayedWorkRunsInDeadlineOrderOnceItsDelayHasPassed,
                            DelaysTooLongToWaitForStayWaitingAndNeverWrapAround, CancelledWorkNeverRuns,
                            CancellingWorkThatAlreadyRanIsHarmless, WorkCanPostMoreWorkOfEveryKind,
                            WorkPostedFromOtherThreadsRunsInEachThreadsOrder);

} // namespace vidav::testing
