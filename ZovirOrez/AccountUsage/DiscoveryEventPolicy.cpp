#include "ZovirOrez/AccountUsage/DiscoveryEventPolicy.h"

#include "ZovirOrez/AccountUsage/UsageRefreshPolicy.h"

#include <utility>

namespace vidav {

DiscoveryEventPolicy::Decision DiscoveryEventPolicy::decide(std::span<const std::string> paths,
                                                            TimePoint lastUsageRefreshAt,
                                                            TimePoint lastScanAt, TimePoint now) {
    bool anyUsagePath = false;
    bool anyOtherPath = paths.empty();
    for (const std::string& path : paths) {
        if (UsageRefreshPolicy::isUsageEventPath(path))
            anyUsagePath = true;
        else
            anyOtherPath = true;
    }
    // Written as "now past last + debounce": the initial distant past cannot overflow that way.
    return Decision{anyUsagePath && now > lastUsageRefreshAt + usageRefreshDebounce,
                    anyOtherPath && now > lastScanAt + scanDebounce};
}

DiscoveryEventPolicy::Decision DiscoveryEventDebounce::decide(std::span<const std::string> paths,
                                                              TimePoint now) {
    std::lock_guard guard(lock_);
    const auto decision = DiscoveryEventPolicy::decide(paths, lastUsageRefreshAt_, lastScanAt_, now);
    if (decision.refreshUsage)
        lastUsageRefreshAt_ = now;
    if (decision.requestScan) {
        lastScanAt_ = now;
        scanOwed_ = false;
    } else if (!scanOwed_ &&
               DiscoveryEventPolicy::decide(paths, TimePoint::min(), TimePoint::min(), now).requestScan) {
        // A change inside the quiet time: one scan is owed just past its end.
        scanOwed_ = true;
        newlyOwedAt_ = lastScanAt_ + DiscoveryEventPolicy::scanDebounce + std::chrono::milliseconds(1);
    }
    return decision;
}

std::optional<TimePoint> DiscoveryEventDebounce::takeNewlyOwedScanAt() {
    std::lock_guard guard(lock_);
    return std::exchange(newlyOwedAt_, std::nullopt);
}

bool DiscoveryEventDebounce::claimOwedScan(TimePoint now) {
    std::lock_guard guard(lock_);
    if (!scanOwed_ || now <= lastScanAt_ + DiscoveryEventPolicy::scanDebounce)
        return false;
    scanOwed_ = false;
    lastScanAt_ = now;
    return true;
}

} // namespace vidav
