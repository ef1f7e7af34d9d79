#include "Vidav/AccountUsage/UsageScheduler.h"

#include "ZovirOrez/AccountUsage/UsageRefreshPolicy.h"

#include <atomic>
#include <utility>

namespace vidav {

UsageScheduler::UsageScheduler(VidavClock clock, MainQueue& mainQueue, const SettingsBackend& settings,
                               Work work)
    : clock_(std::move(clock)), mainQueue_(mainQueue), settings_(settings), work_(std::move(work)) {}

UsageScheduler::~UsageScheduler() {
    *alive_ = false;
    if (limitsTimer_)
        limitsTimer_->cancel();
}

bool UsageScheduler::showsUsageStats() const {
    return settings_.boolean("showUsageStats").value_or(true);
}

void UsageScheduler::refreshClaudeUsageIfStale() {
    if (!showsUsageStats() || usageScanInFlight_)
        return;
    if (accountMetersScannedAt_ && clock_() - *accountMetersScannedAt_ < scanFreshness)
        return;
    usageScanInFlight_ = true;
    // The body may finish after the scheduler is gone: its hand-back touches only the queue until it runs.
    work_.fullScan(
        [this, &queue = mainQueue_, alive = std::weak_ptr<bool>(alive_)](std::function<void()> apply) {
            queue.post([this, alive, apply = std::move(apply)] {
                const auto token = alive.lock();
                if (!token || !*token)
                    return;
                ++usageFoldGeneration_;
                apply();
                accountMetersScannedAt_ = clock_();
                lastLimitsRefreshAt_ = clock_();
                usageScanInFlight_ = false;
            });
        });
}

void UsageScheduler::refreshLimitsIfDue(bool force) {
    if (!showsUsageStats() || !accountMetersScannedAt_ || usageScanInFlight_ || limitsRefreshInFlight_)
        return;
    if (!force &&
        !UsageRefreshPolicy::limitsRefreshDue(zidizeExpanded_ || usagePageVisible_, lastLimitsRefreshAt_,
                                              clock_(), UsageRefreshPolicy::limitsInterval))
        return;
    limitsRefreshInFlight_ = true;
    const std::uint64_t generation = usageFoldGeneration_;
    work_.limitsRefresh(
        force, [this, alive = std::weak_ptr<bool>(alive_), force, generation](std::function<void()> apply) {
            mainQueue_.post([this, alive, force, generation, apply = std::move(apply)] {
                const auto token = alive.lock();
                if (!token || !*token)
                    return;
                if (!usageScanInFlight_ && usageFoldGeneration_ == generation) {
                    ++usageFoldGeneration_;
                    apply();
                    if (!force)
                        lastLimitsRefreshAt_ = clock_();
                }
                limitsRefreshInFlight_ = false;
            });
        });
}

void UsageScheduler::updateLimitsTimer(bool zidizeExpanded) {
    zidizeExpanded_ = zidizeExpanded;
    if (!zidizeExpanded_ && !usagePageVisible_) {
        if (limitsTimer_) {
            limitsTimer_->cancel();
            limitsTimer_.reset();
        }
        return;
    }
    if (limitsTimer_)
        return;
    const CancelHandle handle(std::make_shared<std::atomic<bool>>(false));
    limitsTimer_ = handle;
    // Each tick re-posts the next; the handle stops the chain.
    auto tick = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakTick = tick;
    *tick = [this, alive = std::weak_ptr<bool>(alive_), handle, weakTick] {
        const auto token = alive.lock();
        if (!token || !*token || handle.isCancelled())
            return;
        refreshLimitsIfDue(false);
        if (const auto again = weakTick.lock(); again && !handle.isCancelled())
            mainQueue_.postAfter(UsageRefreshPolicy::limitsInterval, [again] { (*again)(); });
    };
    mainQueue_.postAfter(UsageRefreshPolicy::limitsInterval, [tick] { (*tick)(); });
}

} // namespace vidav
