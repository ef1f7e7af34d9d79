#include "ZovirOrez/Support/RepeatingTask.h"

#include <atomic>
#include <utility>

namespace vidav {

CancelHandle scheduleRepeating(MainQueue& queue, Duration interval, std::weak_ptr<bool> alive,
                               std::function<void()> tick) {
    const CancelHandle handle(std::make_shared<std::atomic<bool>>(false));
    // The task re-posts itself; the shared handle stops the whole chain.
    auto task = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakTask = task;
    *task = [&queue, alive = std::move(alive), handle, interval, tick = std::move(tick), weakTask] {
        const auto token = alive.lock();
        if (!token || !*token || handle.isCancelled())
            return;
        tick();
        if (const auto again = weakTask.lock(); again && !handle.isCancelled())
            queue.postAfter(interval, [again] { (*again)(); });
    };
    queue.postAfter(interval, [task] { (*task)(); });
    return handle;
}

} // namespace vidav
