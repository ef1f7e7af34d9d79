// A repeating task on the hand-driven main queue: it ticks once per interval from the first interval on, and
// the handle or its owner's end stops the whole chain.
#include "ZovirOrez/Support/RepeatingTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

TEST(RepeatingTask, TicksOncePerIntervalUntilTheHandleOrTheOwnerStopsIt) {
    enum class Stop { handle, ownerFalse, ownerGone };
    for (const Stop stop : {Stop::handle, Stop::ownerFalse, Stop::ownerGone}) {
        ManualMainQueue queue;
        const TimePoint start = queue.now();
        auto alive = std::make_shared<bool>(true);
        std::vector<Duration> ticks;
        const CancelHandle handle =
            scheduleRepeating(queue, 3s, alive, [&] { ticks.push_back(queue.now() - start); });
        queue.advance(3s - 1ms);
        EXPECT_TRUE(ticks.empty());
        queue.advance(6s + 1ms);
        EXPECT_EQ(ticks, (std::vector<Duration>{3s, 6s, 9s}));
        switch (stop) {
        case Stop::handle:
            handle.cancel();
            break;
        case Stop::ownerFalse:
            *alive = false;
            break;
        case Stop::ownerGone:
            alive.reset();
            break;
        }
        queue.advance(1h);
        EXPECT_EQ(ticks.size(), 3u) << static_cast<int>(stop);
        // The chain ends with the next due run instead of posting another.
        EXPECT_EQ(queue.pendingCount(), 0u) << static_cast<int>(stop);
    }
}

TEST(RepeatingTask, ATickThatCancelsItsOwnHandlePostsNoOtherRun) {
    ManualMainQueue queue;
    auto alive = std::make_shared<bool>(true);
    int ticks = 0;
    CancelHandle handle;
    handle = scheduleRepeating(queue, 1s, alive, [&] {
        ++ticks;
        handle.cancel();
    });
    queue.advance(10s);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

} // namespace
} // namespace vidav
