// A stack of the thread's own for the handlers of fatal signals. A signal handler runs on the stack of the
// thread the signal struck, and a thread whose stack overflowed has none left: without a stack to go to,
// the kernel ends the process at once and the crash handler never runs. The alternate stack is per thread,
// so every thread the application starts sets one up for itself.
#pragma once

#include <cstddef>

namespace vidav {

/// The calling thread's alternate signal stack while this lives; a thread that has one already (a
/// sanitizer's) keeps it. Made and dropped on the same thread, at the top of the thread's function.
class ThreadSignalStack {
public:
    /// Room for the crash handler's report and its unwinding, with a guard page below it.
    static constexpr std::size_t size = std::size_t{64} << 10;

    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    /// Whether the thread has an alternate stack now, its own or one it had before.
    [[nodiscard]] bool active() const { return active_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    bool active_ = false;
};

} // namespace vidav
