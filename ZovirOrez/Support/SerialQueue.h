// A named background queue that runs its work one task at a time, in order, on the threads of a pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vidav {

class WorkerPool;

/// Scans, file and database reads and process probes run here and hand their results back to the main
/// thread with MainQueue::post. A queue is a strand: its tasks run one at a time and in order, never two at
/// once, each on whichever thread of its pool is free, and a queue with nothing to do holds no thread. The
/// destructor finishes the work already queued.
class SerialQueue {
public:
    using Task = std::function<void()>;

    /// Where a queue's tasks run.
    enum class Threads {
        /// On the shared pool (`WorkerPool::shared`, ZovirOrez/Support/WorkerPool.h), beside every other
        /// pooled queue.
        pooled,
        /// On a thread of the queue's own, started by its first task and ended when it has been idle a
        /// while: for a queue whose tasks wait by design (a child process that may run for seconds, a
        /// blocking read of another program's socket), which on the pool would hold a thread the other
        /// queues need. Where one is asked for says why.
        own,
    };

    /// `label` names the queue in log lines and the thread that runs its task (the first 15 bytes, as Linux
    /// allows).
    explicit SerialQueue(std::string label, Threads threads = Threads::pooled);
    /// On the threads of `pool`, which outlives the queue.
    SerialQueue(std::string label, WorkerPool& pool);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    /// Queues `task`. Safe from any thread, including from a task of this queue.
    void async(Task task);

    /// Blocks until every task queued before this call has run. Must not be called from a task of this
    /// queue. Tests use it in place of sleeping.
    void waitUntilIdle();

private:
    void runTurn();

    const std::string label_;
    std::unique_ptr<WorkerPool> ownPool_;
    WorkerPool& pool_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool scheduled_ = false; // a turn of this queue waits on the pool or runs there now
};

} // namespace vidav
