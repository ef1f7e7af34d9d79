// A clock for continuous decorations: while running it ticks on the multiples of its interval since the
// reference date 2001-01-01 00:00:00 UTC and hands each tick's time, in seconds since that date, to its sink.
// Stopped, it keeps no timer pending.
#pragma once

#include "Vidav/Creatures/CastClockSchedule.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>

namespace vidav {

/// 2001-01-01 00:00:00 UTC, the reference date decoration times count from: the cast clock's.
inline constexpr TimePoint decorationReferenceDate = castClockReferenceDate;

class DecorationTicker {
public:
    DecorationTicker(MainQueue& queue, VidavClock clock, Duration interval, std::function<void(double)> tick);
    ~DecorationTicker();
    DecorationTicker(const DecorationTicker&) = delete;
    DecorationTicker& operator=(const DecorationTicker&) = delete;

    /// Starts ticking, from the first multiple at or after now; nothing when already running.
    void start();
    /// Stops; no timer stays pending.
    void stop();
    bool isRunning() const { return running_; }

    /// The first multiple of `interval` since the reference date at or after `time`.
    static TimePoint nextTick(TimePoint time, Duration interval);

private:
    /// Arms the timer for the first tick at or after `notBefore` (and now).
    void schedule(TimePoint notBefore);

    MainQueue& queue_;
    VidavClock clock_;
    Duration interval_;
    std::function<void(double)> tick_;
    bool running_ = false;
    CancelHandle timer_;
};

} // namespace vidav
