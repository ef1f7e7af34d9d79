// The cast clock's grid, the one mascot clock per interval and the timeline rule on top of them.
#include "Vidav/Creatures/CastClockSchedule.h"
#include "Vidav/Creatures/MascotClock.h"
#include "Vidav/Creatures/MascotTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

TEST(CastClockSchedule, TicksFromTheFirstMultipleAtOrAfterTheStart) {
    const CastClockSchedule schedule{50};
    const TimePoint onGrid = castClockReferenceDate + 800'000'000s + 150ms;
    EXPECT_EQ(schedule.entries(onGrid).next(), onGrid);
    CastClockSchedule::Entries late = schedule.entries(onGrid + 1ms);
    EXPECT_EQ(late.next(), onGrid + 50ms);
    // Successive instants are exactly one interval apart.
    TimePoint previous = late.next();
    EXPECT_EQ(previous, onGrid + 100ms);
    for (int i = 0; i < 1000; ++i) {
        const TimePoint next = late.next();
        EXPECT_EQ(next - previous, 50ms);
        previous = next;
    }
}

TEST(CastClockSchedule, SchedulesStartedApartShareTheirInstants) {
    const CastClockSchedule schedule{120};
    const TimePoint start = castClockReferenceDate + 812'345'678s + 3ms + 417us;
    CastClockSchedule::Entries earlier = schedule.entries(start);
    CastClockSchedule::Entries later = schedule.entries(start + 7ms);
    TimePoint fromLater = later.next();
    TimePoint fromEarlier = earlier.next();
    while (fromEarlier < fromLater)
        fromEarlier = earlier.next();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(fromEarlier, fromLater);
        fromEarlier = earlier.next();
        fromLater = later.next();
    }
}

TEST(CastClockSchedule, TheReferenceDateIsTickZeroAndEarlierDatesAreNegative) {
    EXPECT_EQ(castClockReferenceDate.time_since_epoch(), 978'307'200s);
    EXPECT_EQ(CastClockSchedule::firstIndex(castClockReferenceDate, 50), 0);
    EXPECT_EQ(CastClockSchedule::firstIndex(castClockReferenceDate - 1ms, 50), 0);
    EXPECT_EQ(CastClockSchedule::firstIndex(castClockReferenceDate - 50ms, 50), -1);
    EXPECT_EQ(CastClockSchedule::firstIndex(castClockReferenceDate - 51ms, 50), -1);
    // 1970, before the reference date: negative ticks that still run forwards, never earlier than the date.
    const TimePoint unixEpoch{};
    CastClockSchedule::Entries entries = CastClockSchedule{63}.entries(unixEpoch + 5us);
    EXPECT_LT(entries.index, 0);
    const TimePoint first = entries.next();
    EXPECT_GE(first, unixEpoch + 5us);
    EXPECT_LT(first - (unixEpoch + 5us), 63ms);
    EXPECT_EQ(entries.next() - first, 63ms);
    // A nanosecond past a tick is past it, whatever the quotient's rounding said.
    const TimePoint justPast = castClockReferenceDate + 900'000'000s + 1ns;
    EXPECT_EQ(CastClockSchedule::instant(CastClockSchedule::firstIndex(justPast, 50), 50),
              castClockReferenceDate + 900'000'000s + 50ms);
    // An interval of no length is a 1-ms grid, not a search without end.
    for (std::int64_t none : {0, -5}) {
        CastClockSchedule::Entries entries = CastClockSchedule{none}.entries(justPast);
        EXPECT_EQ(entries.next(), castClockReferenceDate + 900'000'000s + 1ms) << none;
    }
}

class MascotClockTests : public ::testing::Test {
protected:
    // On a whole multiple of both 50 and 120 ms, and then 12 ms off the grid.
    ManualMainQueue queue{castClockReferenceDate + 600'000'000s + 12ms};
    MascotClocks clocks{queue, VidavClock{[this] { return queue.now(); }}};
};

TEST_F(MascotClockTests, OneWakeUpPerTickForAllSubscribersOfAnInterval) {
    std::vector<TimePoint> a, b, c;
    MascotClock& fifty = clocks.clock(50);
    EXPECT_EQ(&clocks.clock(50), &fifty);
    const int first = fifty.subscribe([&](TimePoint at) { a.push_back(at); });
    const int second = fifty.subscribe([&](TimePoint at) { b.push_back(at); });
    const int slow = clocks.clock(120).subscribe([&](TimePoint at) { c.push_back(at); });
    EXPECT_EQ(queue.pendingCount(), 2u);

    // Two subscribers of 50 ms share each wake-up: 0.05, 0.1, ... 0.2 (four), plus the 120-ms clock's one.
    EXPECT_EQ(queue.advance(200ms), 5u);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a.front(), castClockReferenceDate + 600'000'000s + 50ms);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.front(), castClockReferenceDate + 600'000'000s + 120ms);
    EXPECT_EQ(queue.pendingCount(), 2u);

    fifty.unsubscribe(first);
    EXPECT_EQ(queue.pendingCount(), 2u);
    fifty.unsubscribe(second);
    clocks.clock(120).unsubscribe(slow);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(fifty.isTicking());
    EXPECT_EQ(queue.advance(10s), 0u);
    EXPECT_EQ(a.size(), 4u);
}

TEST_F(MascotClockTests, ASubscriberMayLeaveWhileTold) {
    MascotClock& clock = clocks.clock(50);
    int told = 0;
    int other = 0;
    int self = 0;
    self = clock.subscribe([&](TimePoint) {
        ++told;
        clock.unsubscribe(self);
        clock.unsubscribe(other);
    });
    other = clock.subscribe([&](TimePoint) { ADD_FAILURE() << "told after leaving"; });
    queue.advance(1s);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(MascotTimeline, IntervalsFloorAtFiftyAndRoundHalvesAway) {
    struct Case {
        double interval;
        std::int64_t ms;
    };
    for (const Case& c : std::vector<Case>{{0.03, 50},
                                           {0.05, 50},
                                           {0.12, 120},
                                           {0.0625, 63},
                                           {0, 50},
                                           {-1, 50},
                                           {std::nan(""), 50},
                                           {1e300, 86'400'000}})
        EXPECT_EQ(MascotTimeline::intervalMs(c.interval), c.ms) << c.interval;
}

class MascotTimelineTests : public ::testing::Test {
protected:
    ManualMainQueue queue{castClockReferenceDate + 600'000'000s + 12ms};
    MascotClocks clocks{queue, VidavClock{[this] { return queue.now(); }}};
    std::vector<double> times;

    std::unique_ptr<MascotTimeline> timeline(double interval, MascotTimelineEnvironment environment = {}) {
        return std::make_unique<MascotTimeline>(
            clocks, interval, 1.25, [this](double t) { times.push_back(t); }, environment);
    }
};

TEST_F(MascotTimelineTests, StillDrawsOnceAtTheStaticTimeOrItsOverride) {
    const auto plain = timeline(0.12, {.speed = 2, .animationsActive = false});
    EXPECT_EQ(times, std::vector<double>{1.25});
    const auto overridden =
        timeline(0.12, {.speed = 2, .animationsActive = false, .staticTimeOverride = 3.5});
    EXPECT_EQ(times, (std::vector<double>{1.25, 3.5}));
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(5s);
    EXPECT_EQ(times.size(), 2u);
    // An epoch change while still shows nothing new.
    overridden->setEnvironment(
        {.speed = 2, .animationsActive = false, .animationEpoch = 4, .staticTimeOverride = 3.5});
    EXPECT_EQ(times.size(), 2u);
}

TEST_F(MascotTimelineTests, TickingTimeIsAbsoluteTimesTheSpeed) {
    const auto normal = timeline(0.03);
    const auto doubled = timeline(0.03, {.speed = 2});
    const auto frozen = timeline(0.03, {.speed = 0});
    // Each drew its first frame at the first grid instant; then one shared wake-up per tick.
    ASSERT_EQ(times.size(), 3u);
    EXPECT_DOUBLE_EQ(times[0], 600'000'000.05);
    EXPECT_DOUBLE_EQ(times[1], 1'200'000'000.1);
    EXPECT_EQ(times[2], 0);
    EXPECT_EQ(queue.pendingCount(), 1u);
    times.clear();
    // The wake-up at the instant already drawn draws nothing again.
    EXPECT_EQ(queue.advance(100ms), 2u);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_DOUBLE_EQ(times[0], 600'000'000.1);
    EXPECT_DOUBLE_EQ(times[1], 1'200'000'000.2);
    EXPECT_EQ(times[2], 0);
}

TEST_F(MascotTimelineTests, ANewEpochStartsANewScheduleFromNow) {
    auto ticking = timeline(0.12);
    queue.advance(500ms);
    times.clear();
    ticking->setEnvironment({.animationEpoch = 1});
    // The new schedule draws from the first grid instant at or after now, and keeps one wake-up.
    ASSERT_EQ(times.size(), 1u);
    EXPECT_DOUBLE_EQ(times[0], 600'000'000.6);
    EXPECT_EQ(queue.pendingCount(), 1u);
    // Pausing leaves no timer; resuming draws again from now.
    ticking->setEnvironment({.animationsActive = false, .animationEpoch = 1});
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(ticking->isTicking());
    EXPECT_EQ(times.back(), 1.25);
    ticking->setEnvironment({.animationEpoch = 1});
    EXPECT_TRUE(ticking->isTicking());
    EXPECT_EQ(queue.pendingCount(), 1u);
    ticking.reset();
    EXPECT_EQ(queue.pendingCount(), 0u);
}

} // namespace
} // namespace vidav
