#include "ZovirOrez/Support/SaveQueue.h"

#include <utility>

namespace vidav {

SaveQueue::SaveQueue(std::string label) : queue_(std::move(label)) {}

SaveQueue::~SaveQueue() {
    queue_.waitUntilIdle();
}

void SaveQueue::submit(const std::string& key, std::function<void()> write) {
    {
        const std::lock_guard lock(mutex_);
        const auto [found, added] = waiting_.insert_or_assign(key, std::move(write));
        // A write of this file is queued already: it runs these newer bytes instead.
        if (!added)
            return;
    }
    queue_.async([this, key] {
        std::function<void()> newest;
        {
            const std::lock_guard lock(mutex_);
            const auto found = waiting_.find(key);
            if (found == waiting_.end())
                return;
            newest = std::move(found->second);
            waiting_.erase(found);
        }
        newest();
    });
}

void SaveQueue::waitUntilIdle() {
    queue_.waitUntilIdle();
}

} // namespace vidav
