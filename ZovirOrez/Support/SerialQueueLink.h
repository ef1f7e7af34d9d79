// How threads that may outlive a serial queue's owner (the I/O thread's handlers and timers) reach the
// queue: closed once the owner goes, after which posting does nothing.
#pragma once

#include "ZovirOrez/Support/SerialQueue.h"

#include <mutex>

namespace vidav {

struct SerialQueueLink {
    explicit SerialQueueLink(SerialQueue& queue) : queue(&queue) {}

    /// Queues `task` while the queue is there; whether it was queued.
    bool post(SerialQueue::Task task) {
        const std::scoped_lock lock(mutex);
        if (queue == nullptr)
            return false;
        queue->async(std::move(task));
        return true;
    }
    void close() {
        const std::scoped_lock lock(mutex);
        queue = nullptr;
    }

    std::mutex mutex;
    SerialQueue* queue;
};

} // namespace vidav
