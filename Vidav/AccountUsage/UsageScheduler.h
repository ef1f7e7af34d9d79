// Decides when the usage meters' background work runs: a full usage scan at most every two minutes, and the
// lighter limits refresh at most every 30 seconds and only while someone can see the meters. The two never
// overlap, and a refresh result that arrives after a scan started or landed is dropped.
#pragma once

#include "Vidav/AccountUsage/UsageRefresh.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vidav {

/// Hands a finished piece of the usage work back, on the main queue: `apply` writes its result into the
/// meters and is run only when the result still counts.
using UsageWorkDone = std::function<void(std::function<void()> apply)>;

/// The usage meters' background bodies. Each works only on what it captured at its start and calls its
/// `done` once.
struct UsageWork {
    std::function<void(UsageWorkDone done)> fullScan = [](UsageWorkDone done) { done([] {}); };
    /// `force`: a usage file changed; the Codex homes' signals are reused rather than read again.
    std::function<void(bool force, UsageWorkDone done)> limitsRefresh = [](bool, UsageWorkDone done) {
        done([] {});
    };
};

class UsageScheduler final : public UsageRefresh {
public:
    using Done = UsageWorkDone;
    using Work = UsageWork;

    static constexpr Duration scanFreshness = std::chrono::seconds(120);

    /// `settings` is read afresh for "showUsageStats" on every decision.
    UsageScheduler(VidavClock clock, MainQueue& mainQueue, const SettingsBackend& settings, Work work = {});
    ~UsageScheduler() override;
    UsageScheduler(const UsageScheduler&) = delete;
    UsageScheduler& operator=(const UsageScheduler&) = delete;

    void refreshClaudeUsageIfStale() override;
    void refreshLimitsIfDue(bool force) override;
    /// Runs the periodic refresh only while the zidize is expanded or the usage page is shown.
    void updateLimitsTimer(bool zidizeExpanded) override;
    /// The usage settings page came on screen or left it; the caller then updates the timer.
    void setUsagePageVisible(bool visible) { usagePageVisible_ = visible; }
    bool usagePageVisible() const { return usagePageVisible_; }

    bool usageScanInFlight() const { return usageScanInFlight_; }
    bool limitsRefreshInFlight() const { return limitsRefreshInFlight_; }
    const std::optional<TimePoint>& accountMetersScannedAt() const { return accountMetersScannedAt_; }
    const std::optional<TimePoint>& lastLimitsRefreshAt() const { return lastLimitsRefreshAt_; }
    bool limitsTimerRunning() const { return limitsTimer_.has_value(); }

private:
    bool showsUsageStats() const;

    VidavClock clock_;
    MainQueue& mainQueue_;
    const SettingsBackend& settings_;
    Work work_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool usageScanInFlight_ = false;
    bool limitsRefreshInFlight_ = false;
    std::optional<TimePoint> accountMetersScannedAt_;
    std::optional<TimePoint> lastLimitsRefreshAt_;
    std::uint64_t usageFoldGeneration_ = 0;
    bool zidizeExpanded_ = false;
    bool usagePageVisible_ = false;
    std::optional<CancelHandle> limitsTimer_;
};

} // namespace vidav
