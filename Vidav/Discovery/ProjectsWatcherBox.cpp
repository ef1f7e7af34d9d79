#include "Vidav/Discovery/ProjectsWatcherBox.h"

#include <utility>

namespace vidav {

ProjectsWatcherBox::ProjectsWatcherBox(OnChange onChange, DiscoveryEventDebounce& debounce, VidavClock clock,
                                       Apply apply, ScheduleOwedScan scheduleOwedScan)
    : onChange_(std::move(onChange)), debounce_(debounce), clock_(std::move(clock)), apply_(std::move(apply)),
      scheduleOwedScan_(std::move(scheduleOwedScan)) {}

void ProjectsWatcherBox::handleChange(const std::vector<std::string>& paths) {
    {
        std::lock_guard guard(lock_);
        if (cancelled_)
            return;
    }
    if (onChange_) {
        onChange_(paths);
        return;
    }
    const auto decision = debounce_.decide(paths, clock_());
    if (!decision.isEmpty())
        apply_(decision);
    if (const auto due = debounce_.takeNewlyOwedScanAt())
        scheduleOwedScan_(*due);
}

void ProjectsWatcherBox::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

} // namespace vidav
