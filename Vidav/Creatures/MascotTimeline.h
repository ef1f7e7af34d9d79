// The one source of scene time for a mascot. While mascots may animate it draws its scene on the cast clock's
// grid with t the seconds since the reference date times the mascot speed; otherwise it draws the scene once,
// still, at a fixed time. A new animation epoch discards the running schedule and starts one from now.
#pragma once

#include "Vidav/Creatures/MascotClock.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vidav {

/// What the view environment around a timeline says.
struct MascotTimelineEnvironment {
    double speed = 1;                         ///< the mascot speed: a clock multiplier
    bool animationsActive = true;             ///< whether to tick
    int animationEpoch = 0;                   ///< the identity of the ticking schedule
    std::optional<double> staticTimeOverride; ///< the still time, when set, whatever the timeline says
    bool operator==(const MascotTimelineEnvironment&) const = default;
};

class MascotTimeline {
public:
    /// `content` is told the scene time of every frame to draw.
    MascotTimeline(MascotClocks& clocks, double interval, double staticTime,
                   std::function<void(double)> content, MascotTimelineEnvironment environment = {});
    ~MascotTimeline();
    MascotTimeline(const MascotTimeline&) = delete;
    MascotTimeline& operator=(const MascotTimeline&) = delete;

    void setEnvironment(MascotTimelineEnvironment environment);
    const MascotTimelineEnvironment& environment() const { return environment_; }

    /// The grid interval for a wanted interval: at least 50 ms (also for a NaN), rounded half away from zero
    /// to whole milliseconds, at most a day.
    static std::int64_t intervalMs(double interval);

    bool isTicking() const { return subscription_ != 0; }

private:
    void startTicking();
    void stopTicking();
    void drawStill();
    void draw(TimePoint instant);

    MascotClock& clock_;
    double staticTime_;
    std::function<void(double)> content_;
    MascotTimelineEnvironment environment_;
    int subscription_ = 0;
    /// The instant last drawn while ticking: a wake-up at it (the first frame is drawn at once) draws
    /// nothing.
    std::optional<TimePoint> lastDrawn_;
};

} // namespace vidav
