#include "Vidav/Creatures/MascotTimeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vidav {

MascotTimeline::MascotTimeline(MascotClocks& clocks, double interval, double staticTime,
                               std::function<void(double)> content, MascotTimelineEnvironment environment)
    : clock_(clocks.clock(intervalMs(interval))), staticTime_(staticTime), content_(std::move(content)),
      environment_(std::move(environment)) {
    if (environment_.animationsActive)
        startTicking();
    else
        drawStill();
}

MascotTimeline::~MascotTimeline() {
    stopTicking();
}

std::int64_t MascotTimeline::intervalMs(double interval) {
    // NaN fails the comparison and gets the floor too.
    const double floored = interval > 0.05 ? interval : 0.05;
    // A day at most, so that no tick instant can leave the clock's range.
    const double rounded = std::min(std::round(floored * 1000), 86'400'000.0);
    return static_cast<std::int64_t>(rounded);
}

void MascotTimeline::setEnvironment(MascotTimelineEnvironment environment) {
    const MascotTimelineEnvironment before = std::exchange(environment_, std::move(environment));
    if (environment_.animationsActive) {
        // A new epoch while ticking is a new schedule from now; speed alone changes the next frames only.
        if (!before.animationsActive || before.animationEpoch != environment_.animationEpoch) {
            stopTicking();
            startTicking();
        }
        return;
    }
    const bool wasStill = !before.animationsActive;
    stopTicking();
    if (!wasStill || before.staticTimeOverride != environment_.staticTimeOverride)
        drawStill();
}

void MascotTimeline::startTicking() {
    subscription_ = clock_.subscribe([this](TimePoint instant) { draw(instant); });
    draw(clock_.upcoming());
}

void MascotTimeline::stopTicking() {
    if (subscription_ != 0)
        clock_.unsubscribe(std::exchange(subscription_, 0));
    lastDrawn_.reset();
}

void MascotTimeline::drawStill() {
    content_(environment_.staticTimeOverride.value_or(staticTime_));
}

void MascotTimeline::draw(TimePoint instant) {
    if (lastDrawn_ && instant <= *lastDrawn_)
        return;
    lastDrawn_ = instant;
    content_(secondsSinceReferenceDate(instant) * environment_.speed);
}

} // namespace vidav
