#include "Vidav/Shell/UsagePageLinks.h"

#include "Vidav/AccountUsage/UsageScheduler.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/Discovery/SessionDiscovery.h"

namespace vidav {

UsagePageLinks usagePageLinks(AppState& state, UsageScheduler& scheduler) {
    UsagePageLinks links;
    links.refreshClaudeUsageIfStale = [&scheduler] { scheduler.refreshClaudeUsageIfStale(); };
    links.refreshLimitsIfDue = [&scheduler](bool force) { scheduler.refreshLimitsIfDue(force); };
    links.usagePageVisible = [&scheduler] { return scheduler.usagePageVisible(); };
    links.setUsagePageVisible = [&state, &scheduler](bool visible) {
        scheduler.setUsagePageVisible(visible);
        scheduler.updateLimitsTimer(state.surface().kind() != ZidizeSurface::Kind::collapsed);
    };
    links.restartDiscoveryWatcher = [&state] {
        SessionDiscovery& discovery = *state.services().discovery;
        discovery.tearDownProjectsWatcher();
        if (!discovery.projectsWatcherRunning())
            discovery.startProjectsWatcher();
    };
    links.observeMeters = [&state](std::function<void()> onChange) -> std::function<void()> {
        const AppState::ObserverId id =
            state.addObserver([onChange = std::move(onChange)](AppStateField field) {
                if (field == AppStateField::accountMeters)
                    onChange();
            });
        return [&state, id] { state.removeObserver(id); };
    };
    return links;
}

} // namespace vidav
