// A named background queue that runs its work one task at a time, in order, on its own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vidav {

/// Scans, file and database reads and process probes run here and hand their results back to the main
/// thread with MainQueue::post. The thread starts with the queue; the destructor finishes the work already
/// queued and joins.
class SerialQueue {
public:
    using Task = std::function<void()>;

    /// `label` names the thread (the first 15 bytes, as Linux allows) and the queue in log lines.
    explicit SerialQueue(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    /// Queues `task`. Safe from any thread, including from a task of this queue.
    void async(Task task);

    /// Blocks until every task queued before this call has run. Must not be called from the queue's own
    /// thread. Tests use it in place of sleeping.
    void waitUntilIdle();

private:
    void run();

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool running_ = false; // a task is executing now
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vidav
