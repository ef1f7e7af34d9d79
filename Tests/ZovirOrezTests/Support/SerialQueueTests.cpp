#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

/// Long enough that a pool's threads stay for a whole test, so every figure below is of the same threads.
constexpr auto stayingLinger = std::chrono::milliseconds(60s);

std::string thisThreadName() {
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    return name.data();
}

/// Counts the tasks running at once and keeps the most seen.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void enter() {
        const int running = now.fetch_add(1) + 1;
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
    }
    void leave() { now.fetch_sub(1); }
};

TEST(SerialQueueStrand, AQueuesNextTaskWaitsForItsRunningOneWhileAnotherThreadIsFree) {
    WorkerPool pool("strand-test", 2, stayingLinger);
    SerialQueue first("first", pool);
    SerialQueue second("second", pool);
    std::latch firstRunning(1);
    std::promise<void> gate;
    std::vector<std::string> order;
    bool laterRanEarly = true;
    first.async([&, opened = gate.get_future().share()] {
        firstRunning.count_down();
        opened.wait();
        order.push_back("first task");
    });
    first.async([&] { order.push_back("second task"); });
    firstRunning.wait();
    // The pool's other thread is free: a queue that handed its next task to the pool on its own would have
    // run it there by now, since the pool starts jobs in the order they came.
    second.async([&] {
        laterRanEarly = !order.empty();
        gate.set_value();
    });
    second.waitUntilIdle();
    first.waitUntilIdle();
    EXPECT_FALSE(laterRanEarly);
    EXPECT_EQ(order, (std::vector<std::string>{"first task", "second task"}));
}

TEST(SerialQueueStrand, ManyQueuesShareFewThreadsEachInOrderAndOneAtATime) {
    constexpr std::size_t queues = 24;
    constexpr int tasks = 300;
    constexpr std::size_t threads = 3;
    WorkerPool pool("strand-test", threads, stayingLinger);
    Overlap all;
    std::vector<std::unique_ptr<SerialQueue>> strands;
    // Each queue's record is written by its tasks without a lock: only the strand keeps them apart, and the
    // sanitizers see a race if two ran at once or without an ordering between them.
    std::vector<std::vector<int>> records(queues);
    std::vector<int> overlapping(queues, 0);
    std::vector<std::atomic<int>> inside(queues);
    std::mutex threadsMutex;
    std::vector<std::thread::id> threadIds;
    for (std::size_t q = 0; q < queues; ++q)
        strands.push_back(std::make_unique<SerialQueue>("strand-" + std::to_string(q), pool));
    for (int k = 0; k < tasks; ++k)
        for (std::size_t q = 0; q < queues; ++q)
            strands[q]->async([&, q, k] {
                all.enter();
                if (inside[q].fetch_add(1) != 0)
                    ++overlapping[q];
                records[q].push_back(k);
                {
                    const std::lock_guard lock(threadsMutex);
                    if (std::find(threadIds.begin(), threadIds.end(), std::this_thread::get_id()) ==
                        threadIds.end())
                        threadIds.push_back(std::this_thread::get_id());
                }
                inside[q].fetch_sub(1);
                all.leave();
            });
    for (const auto& strand : strands)
        strand->waitUntilIdle();
    std::vector<int> expected(tasks);
    for (int k = 0; k < tasks; ++k)
        expected[static_cast<std::size_t>(k)] = k;
    for (std::size_t q = 0; q < queues; ++q) {
        EXPECT_EQ(records[q], expected) << "queue " << q;
        EXPECT_EQ(overlapping[q], 0) << "queue " << q;
    }
    EXPECT_LE(all.most.load(), static_cast<int>(threads));
    EXPECT_LE(threadIds.size(), threads);
    EXPECT_LE(pool.threadCount(), threads);
}

TEST(SerialQueueStrand, WaitUntilIdleCoversTasksQueuedByTheQueuesOwnTasks) {
    SerialQueue queue("strand-test");
    std::vector<int> order;
    queue.async([&] {
        order.push_back(1);
        queue.async([&] {
            order.push_back(3);
            queue.async([&] { order.push_back(4); });
        });
        order.push_back(2);
    });
    queue.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(SerialQueueStrand, DestructionRunsWhatWasQueuedIncludingWhatItsTasksQueue) {
    std::vector<int> order;
    std::promise<void> gate;
    std::thread opener;
    {
        SerialQueue queue("strand-test");
        std::latch firstRunning(1);
        queue.async([&, opened = gate.get_future().share()] {
            firstRunning.count_down();
            opened.wait();
            order.push_back(1);
            queue.async([&] { order.push_back(3); });
        });
        for (int k = 0; k < 50; ++k)
            queue.async([&] { order.push_back(2); });
        firstRunning.wait();
        // The first task is still held when the destructor starts waiting.
        opener = std::thread([&] { gate.set_value(); });
    }
    opener.join();
    ASSERT_EQ(order.size(), 52u);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), 2), 50);
    EXPECT_EQ(order.back(), 3);
}

TEST(SerialQueueStrand, ATaskThatWaitsForAnotherQueueOfItsPoolDoesNotHoldTheOnlyThread) {
    WorkerPool pool("strand-test", 1, stayingLinger);
    SerialQueue outer("outer", pool);
    auto inner = std::make_unique<SerialQueue>("inner", pool);
    std::vector<std::string> order;
    std::promise<void> finished;
    outer.async([&] {
        inner->async([&] { order.push_back("inner task"); });
        // The inner queue's turn needs a thread while this task holds the pool's one.
        inner.reset();
        order.push_back("outer task");
        finished.set_value();
    });
    ASSERT_EQ(finished.get_future().wait_for(60s), std::future_status::ready);
    outer.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"inner task", "outer task"}));
}

TEST(SerialQueueStrand, TasksRunOnThreadsNamedAfterTheirQueueAndAnIdlePoolEndsItsThreads) {
    WorkerPool pool("strand-pool", 2, 0ms);
    SerialQueue pooled("pooled-queue-with-a-long-name", pool);
    SerialQueue own("blocking-reads", SerialQueue::Threads::own);
    std::string pooledName;
    std::string ownName;
    pooled.async([&] { pooledName = thisThreadName(); });
    own.async([&] { ownName = thisThreadName(); });
    pooled.waitUntilIdle();
    own.waitUntilIdle();
    EXPECT_EQ(pooledName, "pooled-queue-wi");
    EXPECT_EQ(ownName, "blocking-reads");
    // Nothing is queued any more: the pool holds no thread.
    EXPECT_TRUE(pool.threadsEndWithin(std::chrono::milliseconds(60s)));
    EXPECT_EQ(pool.threadCount(), 0u);
}

} // namespace
} // namespace vidav
