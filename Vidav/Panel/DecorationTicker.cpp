#include "Vidav/Panel/DecorationTicker.h"

#include <algorithm>

namespace vidav {

DecorationTicker::DecorationTicker(MainQueue& queue, VidavClock clock, Duration interval,
                                   std::function<void(double)> tick)
    : queue_(queue), clock_(std::move(clock)), interval_(interval), tick_(std::move(tick)) {}

DecorationTicker::~DecorationTicker() {
    timer_.cancel();
}

TimePoint DecorationTicker::nextTick(TimePoint time, Duration interval) {
    const Duration since = time - decorationReferenceDate;
    auto count = since / interval;
    if (since % interval != Duration::zero() && since > Duration::zero())
        ++count;
    return decorationReferenceDate + count * interval;
}

void DecorationTicker::start() {
    if (running_)
        return;
    running_ = true;
    schedule(clock_());
}

void DecorationTicker::stop() {
    running_ = false;
    timer_.cancel();
    timer_ = {};
}

void DecorationTicker::schedule(TimePoint notBefore) {
    const TimePoint now = clock_();
    const TimePoint at = nextTick(std::max(now, notBefore), interval_);
    timer_ = queue_.postAfter(at - now, [this, at] {
        timer_ = {};
        if (!running_)
            return;
        tick_(secondsSinceReferenceDate(at));
        if (running_ && !timer_.isValid())
            schedule(at + interval_);
    });
}

} // namespace vidav
