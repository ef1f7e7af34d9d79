// A few threads, started as work comes and ended when it has gone, that run the turns of the serial queues.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vidav {

/// Runs jobs on at most `maxThreads` threads. A thread starts when a job finds every running thread busy
/// and ends once it has had nothing to do for `linger`, so a pool at rest holds no thread. Jobs start in the
/// order they were posted; several may run at once, which is why `SerialQueue` posts one turn at a time.
/// A job that waits for another job of its pool (a queue's task that destroys another queue, whose
/// destructor waits for its work) does so inside a `BlockingWait`, which lets the pool start one thread
/// more for as long as it waits: otherwise the job it waits for might find no thread to run on.
class WorkerPool {
public:
    using Job = std::function<void()>;

    /// `threadName` names the threads (the first 15 bytes, as Linux allows).
    WorkerPool(std::string threadName, std::size_t maxThreads, std::chrono::milliseconds linger);
    /// Runs the jobs already posted, then waits until every thread has ended.
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The pool every pooled `SerialQueue` runs on. Its size is min(4, hardware threads): the queues' work
    /// is short (a file or database read, a scan, a probe of a few processes) and mostly waits on the disk,
    /// so a few threads keep up with all of it, and more would only contend with the main and render
    /// threads for the cores of a small machine.
    static WorkerPool& shared();

    std::size_t maxThreads() const { return maxThreads_; }

    /// Queues `job`. Safe from any thread, including from a job of this pool.
    void post(Job job);

    /// Whether a posted job waits for a thread now. A queue's turn that finds one gives its thread up
    /// between tasks, so that one busy queue does not keep the others waiting.
    bool jobsWaiting() const { return waiting_.load(std::memory_order_relaxed) > 0; }

    /// Marks the calling thread, if it runs a job of a pool, as waiting for other work while it lives.
    class BlockingWait {
    public:
        BlockingWait();
        ~BlockingWait();
        BlockingWait(const BlockingWait&) = delete;
        BlockingWait& operator=(const BlockingWait&) = delete;

    private:
        WorkerPool* const pool_;
    };

    /// Names the calling thread `name` (the first 15 bytes), unless it has that name already.
    static void nameThisThread(std::string_view name);

    /// The threads running now, busy or lingering.
    std::size_t threadCount();

    /// Waits at most `patience` for every thread to have ended, as they do once the pool has been idle for
    /// its linger; whether they did.
    bool threadsEndWithin(std::chrono::milliseconds patience);

private:
    /// Starts a thread for the jobs waiting, unless one is idle or the pool has all it may have.
    void startThreadIfNeeded(std::unique_lock<std::mutex>& lock);
    void work();

    const std::string threadName_;
    const std::size_t maxThreads_;
    const std::chrono::milliseconds linger_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<Job> jobs_;
    std::atomic<std::size_t> waiting_{0}; // jobs_.size(), for jobsWaiting without the lock
    std::size_t threads_ = 0;
    std::size_t idleThreads_ = 0;
    std::size_t blockedThreads_ = 0; // threads whose job waits inside a BlockingWait

    bool stopping_ = false;
};

} // namespace vidav
