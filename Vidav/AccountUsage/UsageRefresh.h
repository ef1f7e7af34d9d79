// The usage meters' refreshes the application state asks for. Stand-in: refreshes nothing until the usage
// meters arrive.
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
