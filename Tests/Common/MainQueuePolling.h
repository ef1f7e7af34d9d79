// A bounded wait on a real process or thread: the manual main queue is drained until a condition holds.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <thread>

namespace vidav::testing {

/// Runs `queue`'s due work until `condition` holds, for at most `patience`; whether it came to hold.
template <typename Condition>
bool runQueueUntil(ManualMainQueue& queue, Condition condition, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace vidav::testing
