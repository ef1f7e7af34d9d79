#include "ZovirOrez/Support/SerialQueue.h"

#include "ZovirOrez/Support/WorkerPool.h"

namespace vidav {

namespace {

using namespace std::chrono_literals;

/// How long a queue's own thread waits for its next task before it ends. Such queues are asked seldom (a
/// probe when something changed, a fetch on a timer of seconds), so at rest their threads have gone.
constexpr auto ownThreadLinger = 2s;

} // namespace

SerialQueue::SerialQueue(std::string label, Threads threads)
    : label_(std::move(label)),
      ownPool_(threads == Threads::own ? std::make_unique<WorkerPool>(label_, 1, ownThreadLinger) : nullptr),
      pool_(ownPool_ ? *ownPool_ : WorkerPool::shared()) {}

SerialQueue::SerialQueue(std::string label, WorkerPool& pool) : label_(std::move(label)), pool_(pool) {}

SerialQueue::~SerialQueue() {
    // Once no turn is scheduled no pool thread holds this queue; the queue's own thread, if any, ends with
    // its pool after this.
    waitUntilIdle();
}

void SerialQueue::async(Task task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    if (scheduled_)
        return;
    scheduled_ = true;
    lock.unlock();
    pool_.post([this] { runTurn(); });
}

void SerialQueue::waitUntilIdle() {
    // From a job of a pool (a task of another queue), the wait must not hold the thread this queue's turn
    // may need.
    const WorkerPool::BlockingWait blocking;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !scheduled_; });
}

void SerialQueue::runTurn() {
    WorkerPool::nameThisThread(label_);
    std::unique_lock lock(mutex_);
    for (;;) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        if (tasks_.empty()) {
            scheduled_ = false;
            // Under the lock: once it is released the destructor may go on, and this turn touches the queue
            // no more.
            idle_.notify_all();
            return;
        }
        if (pool_.jobsWaiting()) {
            // Another queue's turn waits for a thread: this one goes behind it, its tasks still in order.
            lock.unlock();
            pool_.post([this] { runTurn(); });
            return;
        }
    }
}

} // namespace vidav
