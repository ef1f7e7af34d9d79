#include "Vidav/Creatures/MascotClock.h"

#include <algorithm>
#include <vector>

namespace vidav {

MascotClock::MascotClock(MainQueue& queue, VidavClock clock, std::int64_t intervalMs)
    : queue_(queue), clock_(std::move(clock)), intervalMs_(std::max<std::int64_t>(intervalMs, 1)) {}

MascotClock::~MascotClock() {
    wakeUp_.cancel();
}

TimePoint MascotClock::upcoming() const {
    return CastClockSchedule{intervalMs_}.entries(clock_()).next();
}

int MascotClock::subscribe(std::function<void(TimePoint)> tick) {
    const bool wasIdle = subscribers_.empty();
    subscribers_.emplace(++nextId_, std::make_shared<const std::function<void(TimePoint)>>(std::move(tick)));
    if (wasIdle)
        arm(clock_());
    return nextId_;
}

void MascotClock::unsubscribe(int id) {
    subscribers_.erase(id);
    if (subscribers_.empty()) {
        wakeUp_.cancel();
        wakeUp_ = {};
    }
}

void MascotClock::arm(TimePoint notBefore) {
    const TimePoint now = clock_();
    const TimePoint at = CastClockSchedule{intervalMs_}.entries(std::max(now, notBefore)).next();
    wakeUp_ = queue_.postAfter(at - now, [this, at] { fire(at); });
}

void MascotClock::fire(TimePoint at) {
    wakeUp_ = {};
    // A subscriber may leave, or let others leave, while told: each is told only while still subscribed.
    std::vector<int> told;
    told.reserve(subscribers_.size());
    for (const auto& [id, tick] : subscribers_)
        told.push_back(id);
    for (const int id : told)
        if (const auto found = subscribers_.find(id); found != subscribers_.end()) {
            const auto tick = found->second;
            (*tick)(at);
        }
    if (!subscribers_.empty() && !wakeUp_.isValid())
        arm(at + std::chrono::milliseconds{intervalMs_});
}

namespace {
MascotClocks* sharedMascotClocks = nullptr;
} // namespace

MascotClocks* MascotClocks::shared() {
    return sharedMascotClocks;
}

void MascotClocks::setShared(MascotClocks* clocks) {
    sharedMascotClocks = clocks;
}

MascotClock& MascotClocks::clock(std::int64_t intervalMs) {
    auto& slot = clocks_[intervalMs];
    if (!slot)
        slot = std::make_unique<MascotClock>(queue_, clock_, intervalMs);
    return *slot;
}

} // namespace vidav
