// The context of one run of the store watcher: what a batch of changed folders turns into. Batches arrive on
// the "discovery-events" queue; a cancelled box (its watcher torn down) ignores the ones still queued.
#pragma once

#include "ZovirOrez/AccountUsage/DiscoveryEventPolicy.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vidav {

class ProjectsWatcherBox {
public:
    using OnChange = std::function<void(const std::vector<std::string>& paths)>;
    /// Carries a decision to the main thread and applies it there (when the state still exists).
    using Apply = std::function<void(DiscoveryEventPolicy::Decision decision)>;
    /// Asks, at `due`, for the scan the debounce owes for a change it dropped.
    using ScheduleOwedScan = std::function<void(TimePoint due)>;

    ProjectsWatcherBox(OnChange onChange, DiscoveryEventDebounce& debounce, VidavClock clock, Apply apply,
                       ScheduleOwedScan scheduleOwedScan);

    /// One batch: nothing once cancelled; the box's own callback when it has one; otherwise the debounce's
    /// decision, applied when not empty, and the owed scan scheduled when this batch made one owed.
    void handleChange(const std::vector<std::string>& paths);
    void cancel();

private:
    const OnChange onChange_;
    DiscoveryEventDebounce& debounce_;
    const VidavClock clock_;
    const Apply apply_;
    const ScheduleOwedScan scheduleOwedScan_;
    std::mutex lock_;
    bool cancelled_ = false;
};

} // namespace vidav
