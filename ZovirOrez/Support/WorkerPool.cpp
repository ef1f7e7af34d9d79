#include "ZovirOrez/Support/WorkerPool.h"

#include "ZovirOrez/Support/ThreadSignalStack.h"

#include <algorithm>
#include <pthread.h>
#include <thread>

namespace vidav {

namespace {

using namespace std::chrono_literals;

/// How long a thread of the shared pool waits for more work before it ends: long enough that a burst of
/// reads keeps its threads, short enough that the application at rest holds none.
constexpr auto sharedLinger = 2s;

/// The pool whose job the calling thread runs, if any.
thread_local WorkerPool* runningPool = nullptr;

} // namespace

WorkerPool::WorkerPool(std::string threadName, std::size_t maxThreads, std::chrono::milliseconds linger)
    : threadName_(std::move(threadName)), maxThreads_(std::max<std::size_t>(maxThreads, 1)), linger_(linger) {
}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    ended_.wait(lock, [this] { return threads_ == 0; });
}

WorkerPool& WorkerPool::shared() {
    // Never destroyed: every queue finishes its own work in its destructor, and the exit does not wait for a
    // thread that lingers.
    static auto* pool = new WorkerPool(
        "vidav-pool", std::min<std::size_t>(4, std::thread::hardware_concurrency()), sharedLinger);
    return *pool;
}

void WorkerPool::post(Job job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    waiting_.store(jobs_.size(), std::memory_order_relaxed);
    try {
        startThreadIfNeeded(lock);
    } catch (...) {
        // With a thread still running the job waits its turn; with none it would never run.
        if (threads_ == 0) {
            jobs_.pop_back();
            waiting_.store(jobs_.size(), std::memory_order_relaxed);
            throw;
        }
    }
}

void WorkerPool::startThreadIfNeeded(std::unique_lock<std::mutex>& lock) {
    if (jobs_.empty())
        return;
    if (idleThreads_ > 0) {
        lock.unlock();
        wake_.notify_one();
        lock.lock();
    }
    // An idle thread takes one waiting job; more jobs than idle threads need another, while the pool may
    // have one.
    if (jobs_.size() <= idleThreads_ || threads_ >= maxThreads_ + blockedThreads_)
        return;
    // Counted before it starts, so that a burst of posts starts no more threads than the pool may have.
    ++threads_;
    try {
        std::thread(&WorkerPool::work, this).detach();
    } catch (...) {
        --threads_;
        throw;
    }
}

WorkerPool::BlockingWait::BlockingWait() : pool_(runningPool) {
    if (pool_ == nullptr)
        return;
    std::unique_lock lock(pool_->mutex_);
    ++pool_->blockedThreads_;
    try {
        pool_->startThreadIfNeeded(lock);
    } catch (...) {
        // The pool's other threads still take the jobs as they come free.
    }
}

WorkerPool::BlockingWait::~BlockingWait() {
    if (pool_ == nullptr)
        return;
    const std::lock_guard lock(pool_->mutex_);
    --pool_->blockedThreads_;
}

void WorkerPool::nameThisThread(std::string_view name) {
    // What this thread was last named, so that a queue's tasks running one after another name it once.
    thread_local std::string current;
    name = name.substr(0, 15);
    if (name == current)
        return;
    current = name;
    pthread_setname_np(pthread_self(), current.c_str());
}

std::size_t WorkerPool::threadCount() {
    const std::lock_guard lock(mutex_);
    return threads_;
}

bool WorkerPool::threadsEndWithin(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, patience, [this] { return threads_ == 0; });
}

void WorkerPool::work() {
    const ThreadSignalStack signalStack;
    runningPool = this;
    nameThisThread(threadName_);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (jobs_.empty()) {
            // Between jobs the thread carries the pool's name again, not that of the last queue it ran.
            nameThisThread(threadName_);
            ++idleThreads_;
            const bool woken = wake_.wait_for(lock, linger_, [this] { return stopping_ || !jobs_.empty(); });
            --idleThreads_;
            if (!woken || jobs_.empty())
                break;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        waiting_.store(jobs_.size(), std::memory_order_relaxed);
        lock.unlock();
        job();
        // The job's captures go before the lock is taken again: a queue's turn holds nothing past it.
        job = nullptr;
        lock.lock();
    }
    --threads_;
    // Under the lock: once it is released the destructor may go on, and this thread touches the pool no
    // more.
    ended_.notify_all();
}

} // namespace vidav
