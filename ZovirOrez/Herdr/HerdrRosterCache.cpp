#include "ZovirOrez/Herdr/HerdrRosterCache.h"

#include <chrono>
#include <utility>

namespace vidav {

HerdrRosterCache::HerdrRosterCache(double ttl, VidavClock now) : ttl_(ttl), now_(std::move(now)) {}

std::optional<HerdrRoster> HerdrRosterCache::fresh() const {
    std::lock_guard lock(lock_);
    if (!cached_)
        return std::nullopt;
    const double age = std::chrono::duration<double>(now_() - cached_->at).count();
    if (age >= ttl_)
        return std::nullopt;
    return cached_->roster;
}

void HerdrRosterCache::store(HerdrRoster roster) {
    std::lock_guard lock(lock_);
    cached_ = Stamped{std::move(roster), now_()};
}

void HerdrRosterCache::invalidate() {
    std::lock_guard lock(lock_);
    cached_.reset();
}

} // namespace vidav
