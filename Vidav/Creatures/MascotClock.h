// The tick of every animated mascot of one interval. Timelines of the same interval subscribe to one clock,
// which posts one wake-up per grid instant of the cast clock for all of them, and none while nobody ticks.
#pragma once

#include "Vidav/Creatures/CastClockSchedule.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vidav {

class MascotClock {
public:
    MascotClock(MainQueue& queue, VidavClock clock, std::int64_t intervalMs);
    ~MascotClock();
    MascotClock(const MascotClock&) = delete;
    MascotClock& operator=(const MascotClock&) = delete;

    std::int64_t intervalMs() const { return intervalMs_; }
    /// The first grid instant at or after now: what a timeline starting now draws first.
    TimePoint upcoming() const;

    /// `tick` is told every grid instant from the next one on, until unsubscribed. The first subscriber
    /// starts the clock.
    int subscribe(std::function<void(TimePoint)> tick);
    /// The last one leaving stops it: no wake-up stays posted.
    void unsubscribe(int id);
    bool isTicking() const { return !subscribers_.empty(); }
    std::size_t subscriberCount() const { return subscribers_.size(); }

private:
    void arm(TimePoint notBefore);
    void fire(TimePoint at);

    MainQueue& queue_;
    VidavClock clock_;
    std::int64_t intervalMs_;
    int nextId_ = 0;
    /// Shared, so that one told may leave (and drop its entry) while it runs.
    std::map<int, std::shared_ptr<const std::function<void(TimePoint)>>> subscribers_;
    CancelHandle wakeUp_;
};

/// One clock per interval, made on first ask and kept.
class MascotClocks {
public:
    MascotClocks(MainQueue& queue, VidavClock clock) : queue_(queue), clock_(std::move(clock)) {}
    MascotClock& clock(std::int64_t intervalMs);
    /// The wall clock the grid is read from: when a wait for the user began, for the halo.
    TimePoint now() const { return clock_(); }

    /// The clocks every mascot on screen ticks on: the application's, set at launch before any view is
    /// built and outliving them all (a test sets its own); null before, and then mascots draw still frames.
    static MascotClocks* shared();
    static void setShared(MascotClocks* clocks);

private:
    MainQueue& queue_;
    VidavClock clock_;
    std::map<std::int64_t, std::unique_ptr<MascotClock>> clocks_;
};

} // namespace vidav
