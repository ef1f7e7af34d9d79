// The usage meters' refreshes the application state asks for. This base refreshes nothing; the application
// gives the state its UsageScheduler.
#pragma once

namespace vidav {

class UsageRefresh {
public:
    virtual ~UsageRefresh() = default;
    virtual void refreshClaudeUsageIfStale() {}
    virtual void refreshLimitsIfDue(bool force) { (void)force; }
    /// Runs the limits timer only while the zidize is open or the usage page shows.
    virtual void updateLimitsTimer(bool zidizeExpanded) { (void)zidizeExpanded; }
};

} // namespace vidav
