#include "ZovirOrez/Support/MainQueue.h"

namespace vidav {

ManualMainQueue::ManualMainQueue(TimePoint start) : now_(start) {}

void ManualMainQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    pending_.emplace(Key{now_, nextSequence_++}, Entry{std::move(task), nullptr});
}

CancelHandle ManualMainQueue::postAfter(Duration delay, Task task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    const TimePoint due = deadlineAfter(now_, delay);
    if (due == TimePoint::max() && delay > Duration::zero())
        never_.push_back(Entry{std::move(task), flag});
    else
        pending_.emplace(Key{due, nextSequence_++}, Entry{std::move(task), flag});
    return CancelHandle{flag};
}

TimePoint ManualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualMainQueue::takeDue(TimePoint limit, Entry& out) {
    std::lock_guard lock(mutex_);
    while (!pending_.empty()) {
        auto first = pending_.begin();
        if (first->first.first > limit)
            return false;
        if (first->first.first > now_)
            now_ = first->first.first;
        out = std::move(first->second);
        pending_.erase(first);
        if (out.cancelled && out.cancelled->load(std::memory_order_acquire))
            continue;
        return true;
    }
    return false;
}

std::size_t ManualMainQueue::runPending() {
    std::size_t ran = 0;
    Entry entry;
    while (takeDue(now(), entry)) {
        entry.task();
        ++ran;
    }
    return ran;
}

std::size_t ManualMainQueue::advance(Duration by) {
    const TimePoint target = deadlineAfter(now(), by);
    std::size_t ran = 0;
    Entry entry;
    while (takeDue(target, entry)) {
        entry.task();
        ++ran;
    }
    std::lock_guard lock(mutex_);
    now_ = target;
    return ran;
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    const auto waiting = [](const Entry& entry) {
        return !entry.cancelled || !entry.cancelled->load(std::memory_order_acquire);
    };
    std::size_t count = 0;
    for (const auto& [key, entry] : pending_)
        count += waiting(entry) ? 1 : 0;
    for (const Entry& entry : never_)
        count += waiting(entry) ? 1 : 0;
    return count;
}

} // namespace vidav
