// The main queue on Qt's event loop: the application's GUI thread is the main thread.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <memory>

namespace vidav {

struct QtIdleTimers;

class QtMainQueue final : public MainQueue {
public:
    /// Work runs in `context`'s thread and is dropped once `context` is destroyed.
    explicit QtMainQueue(QObject* context);

    void post(Task task) override;

    /// Delayed work waits on a timer that is a child of the context. A timer counts whole milliseconds in
    /// an int, so a longer delay is waited out in steps against a deadline on the monotonic clock: it never
    /// wraps round to a short one, and a delay past that clock's end waits for ever.
    CancelHandle postAfter(Duration delay, Task task) override;

    /// Delayed work whose timer has neither run it nor dropped it yet. Cancelling drops the work and frees
    /// its timer at once on the context's thread, or as soon as that thread takes a cancel from another.
    std::size_t waitingCount() const;

private:
    QObject* context_;
    std::shared_ptr<std::atomic<std::size_t>> waiting_;
    /// The timers of work that ran, kept for the next (stopped, unconnected, the context's children).
    std::shared_ptr<QtIdleTimers> idle_;
};

} // namespace vidav
