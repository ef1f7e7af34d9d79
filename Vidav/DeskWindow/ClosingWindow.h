// A window that others wait for: the launch's what's new opens only once the first-run and settings windows
// have closed, so that two of them never stand over each other.
#pragma once

#include <functional>

namespace vidav {

class ClosingWindow {
public:
    virtual ~ClosingWindow() = default;
    /// Runs `waiter` once the open window has closed, after the waiters before it, on a later main-queue
    /// turn; at once when no window is open.
    virtual void whenClosed(std::function<void()> waiter) = 0;
};

} // namespace vidav
