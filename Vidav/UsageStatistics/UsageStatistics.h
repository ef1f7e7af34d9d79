// The opt-in usage statistics: the switch, their bookkeeping in the settings, the launch and daily records,
// and the sending. Off unless the user switches them on, and a build without an address sends nothing.
#pragma once

#include "Vidav/UsageStatistics/UsagePing.h"
#include "Vidav/UsageStatistics/UsageStatisticsFacts.h"
#include "Vidav/UsageStatistics/UsageStatisticsTransport.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class SettingsBackend;

/// The statistics' steps at launch and on the hook-recovery timer, as the application's delegate calls them;
/// each does nothing where no statistics are kept.
class UsageStatisticsSteps {
public:
    virtual ~UsageStatisticsSteps() = default;
    virtual void recordDisclosureRequirement() {}
    virtual void recordOrigin() {}
    virtual void start() {}
    /// Sends the ping when one is due; called from the hook-recovery timer.
    virtual void sendIfDue() {}
};

/// On the main thread.
class UsageStatistics final : public UsageStatisticsSteps {
public:
    static constexpr std::string_view enabledKey = "shareUsageStatistics";
    static constexpr std::string_view idKey = "usageStatisticsID";
    static constexpr std::string_view announcedKey = "usageStatisticsAnnounced";
    static constexpr std::string_view lastPingKey = "usageStatisticsLastPing";
    static constexpr std::string_view originKey = "usageStatisticsOrigin";
    static constexpr std::chrono::seconds day{86'400};

    struct Setup {
        SettingsBackend* defaults = nullptr;
        MainQueue* mainQueue = nullptr;
        /// None when the build names no address: then nothing is sent.
        std::shared_ptr<UsageStatisticsTransport> transport;
        /// Asked anew for every record.
        std::function<UsageStatisticsFacts()> facts;
        /// False under tests and without a transport: nothing is recorded or sent then.
        bool buildAllowsSending = false;
        Duration launchDelay = std::chrono::seconds(60);
        VidavClock clock = VidavClock::system();
    };

    explicit UsageStatistics(Setup setup);
    ~UsageStatistics() override;
    UsageStatistics(const UsageStatistics&) = delete;
    UsageStatistics& operator=(const UsageStatistics&) = delete;

    /// The switch: the stored Bool, off when none is stored.
    bool isEnabled() const { return enabled_; }
    bool buildAllowsSending() const { return setup_.buildAllowsSending; }
    /// Whether the build names an address to send to; without one the switch would promise nothing.
    bool hasAddress() const { return setup_.transport != nullptr; }
    /// Stores the switch. Off also cancels what is pending and forgets the id, the announcement, the last
    /// record's time and the origin. On sends nothing by itself.
    void setEnabled(bool enabled);

    /// Once per installation: whether the installation ran before, so that the disclosure must be seen
    /// before anything is sent.
    void recordDisclosureRequirement() override;
    /// Once per installation while on: whether it met the statistics new or already in use.
    void recordOrigin() override;
    /// Arms the launch record, once per process.
    void start() override;
    /// Sends one record unless a gate refuses; true when it went to the transport.
    bool send(UsagePing::Event event);
    /// Sends the daily record when a day has passed since the last.
    void sendIfDue() override;
    /// No last record, or one at least a day away from `now` either way.
    [[nodiscard]] bool isDue(TimePoint now) const;
    [[nodiscard]] std::optional<UsageStatisticsOrigin> storedOrigin() const;
    bool launchRecordPending() const { return launchTask_.has_value(); }

private:
    std::string mintedID();
    void markAnnounced(const std::string& id);
    void cancelPending();

    Setup setup_;
    bool enabled_ = false;
    bool started_ = false;
    std::optional<CancelHandle> launchTask_;
    std::optional<CancelHandle> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
