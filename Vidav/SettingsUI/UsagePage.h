// The Usage page: the meters' three switches (read usage at all, the account on cards, the status-line
// bridge), why limits may be missing, and every account the meters hold, one section each with its token
// totals, its limit windows, its plan and the age of its reading. While it shows it keeps the limits timer
// running; the readings themselves are made elsewhere.
#pragma once

#include "Vidav/Installer/UsageBridgeConsent.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class PanelStrings;

/// What the page asks of the application's usage work; every hook unset without application state, when
/// the page is a switchboard only.
struct UsagePageLinks {
    std::function<void()> refreshClaudeUsageIfStale;
    std::function<void(bool force)> refreshLimitsIfDue;
    std::function<bool()> usagePageVisible;
    /// Records whether the page shows and runs or stops the limits timer to match.
    std::function<void(bool visible)> setUsagePageVisible;
    /// Tears the discovery watcher down and starts it again over the folders of the moment.
    std::function<void()> restartDiscoveryWatcher;
    /// Runs the given call after every change of the meters, until the returned call is made.
    std::function<std::function<void()>(std::function<void()>)> observeMeters;

    bool present() const { return static_cast<bool>(setUsagePageVisible); }
};

/// The status-line work of the page, over the live Claude folders of the moment by default.
struct UsageStatusLines {
    UsageBridgeConsent::Operation install = UsageBridgeConsent::installEveryLiveFolder;
    UsageBridgeConsent::Operation uninstall = UsageBridgeConsent::uninstallEveryLiveFolder;
    UsageBridgeConsent::Operation chainNewFolders;
    std::function<std::vector<std::string>()> foldersWithoutStatusLine;

    static UsageStatusLines live();
};

/// One limit window's row.
struct UsageWindowLine {
    std::string label;
    /// The shown per cent (used); passed to the bar unclamped.
    std::int64_t percent = 0;
    std::string percentText;
    /// When the window resets, in words relative to now.
    std::string resetText;
    bool operator==(const UsageWindowLine&) const = default;
};

/// The rows of one account.
struct UsageAccountRows {
    /// "12.3K / 4.5K": shown only when tokens were counted for the account.
    std::optional<std::string> fiveHourTokens;
    std::optional<std::string> todayTokens;
    /// The caption shown instead of the windows when the account has none.
    std::optional<std::string> limitsAbsent;
    std::vector<UsageWindowLine> windows;
    std::optional<std::string> plan;
    /// "Read 42m ago — …": only for a reading more than half an hour old.
    std::optional<std::string> dataAsOf;
    bool operator==(const UsageAccountRows&) const = default;
};

/// One section below the switches: an account (with its provider's mark and title), or the Codex group.
struct UsageSection {
    MeterProvider provider = MeterProvider::claude;
    /// The account's title beside its mark; absent for the Codex group.
    std::optional<std::string> header;
    /// The group's title ("Codex"); absent for an account section.
    std::optional<std::string> groupTitle;
    std::optional<std::string> footnote;
    std::optional<UsageAccountRows> rows;
    bool operator==(const UsageSection&) const = default;
};

class UsagePage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& settings;
        const PanelStrings& strings;
        /// The meters the application holds now; unset, none.
        std::function<std::vector<AccountMeter>()> meters;
        VidavClock clock;
        UsagePageLinks links;
        UsageStatusLines statusLines = UsageStatusLines::live();
    };

    static constexpr Duration dataAsOfAfter = AccountUsageConstants::hiddenAfter;

    /// `onChange` runs after anything shown may have changed: a usage setting, the language, a switch.
    UsagePage(Services services, std::function<void()> onChange);
    ~UsagePage();
    UsagePage(const UsagePage&) = delete;
    UsagePage& operator=(const UsagePage&) = delete;

    /// The page came on screen / left it.
    void appeared();
    void disappeared();

    bool showUsageStats() const;
    void setShowUsageStats(bool on);
    bool showAccountTag() const;
    void setShowAccountTag(bool on);
    bool usageBridgeEnabled() const;
    /// The bridge switch: asks for the change through the consent; a failure keeps the old state and is
    /// shown.
    void setUsageBridgeEnabled(bool on);

    /// Claude is on in the agents' settings, as read when the page came on screen.
    bool claudeEnabled() const { return claudeEnabled_; }
    /// The footnote about a missing status line (added one while on, the empty one to come while off).
    std::optional<std::string> statusLineNote() const;
    std::optional<std::string> failureNote() const;
    /// "No Claude sessions found…" or "Usage meters are off…" while no Claude meter exists.
    std::optional<std::string> noAccountsNote() const;

    std::vector<UsageSection> sections() const;

    /// The section title of an account.
    std::string accountLabel(const AccountMeter& meter) const;
    static std::string_view limitsAbsentKey(const AccountMeter& meter, bool bridgeOn);
    UsageAccountRows accountRows(const AccountMeter& meter) const;

    std::string text(std::string_view key) const;

private:
    std::vector<AccountMeter> meters() const;
    void refreshMissingStatusLineDirs();
    void changed() const;

    Services services_;
    std::function<void()> onChange_;
    bool claudeEnabled_ = false;
    std::optional<UsageBridgeConsent::Failure> bridgeFailure_;
    std::vector<std::string> missingStatusLineDirs_;
    bool lastShowUsageStats_ = true;
    std::uint64_t l10nObserver_ = 0;
    std::vector<SettingsBackend::KeyObserverID> settingsObservers_;
    std::function<void()> stopObservingMeters_;
};

} // namespace vidav
