// Turning one batch of changed paths from the discovery watcher into what to do: refresh the usage numbers,
// request a discovery scan, both or neither.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace vidav {

namespace DiscoveryEventPolicy {

inline constexpr std::chrono::seconds usageRefreshDebounce{1};
inline constexpr std::chrono::seconds scanDebounce{3};

struct Decision {
    bool refreshUsage = false;
    bool requestScan = false;

    bool isEmpty() const { return !refreshUsage && !requestScan; }
    bool operator==(const Decision&) const = default;
};

/// A usage refresh when some path is a usage path and `now` is more than usageRefreshDebounce after the last
/// one; a scan when some path is not (or the batch is empty) and `now` is more than scanDebounce after the
/// last one. Both limits are strict.
Decision decide(std::span<const std::string> paths, TimePoint lastUsageRefreshAt, TimePoint lastScanAt,
                TimePoint now);

} // namespace DiscoveryEventPolicy

/// The application's one throttle of watcher batches: the first qualifying batch acts at once, a batch inside
/// an action's quiet time loses that action. A scan change dropped that way is owed: the first drop of a
/// window answers when the window ends, so that a session that writes once and then waits is still found.
/// Callable from any thread.
class DiscoveryEventDebounce final {
public:
    DiscoveryEventPolicy::Decision decide(std::span<const std::string> paths, TimePoint now);

    /// When the scan owed for a change this batch dropped falls due: set for the first drop of a quiet
    /// time only (later drops ride on it); absent otherwise. Read after `decide` with the same `now`.
    std::optional<TimePoint> takeNewlyOwedScanAt();
    /// At the time `takeNewlyOwedScanAt` gave: true (and the scan counts as granted at `now`) when a scan
    /// is still owed and none was granted meanwhile.
    bool claimOwedScan(TimePoint now);

private:
    std::mutex lock_;
    TimePoint lastUsageRefreshAt_ = TimePoint::min();
    TimePoint lastScanAt_ = TimePoint::min();
    bool scanOwed_ = false;
    std::optional<TimePoint> newlyOwedAt_;
};

} // namespace vidav
