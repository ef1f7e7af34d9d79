#include "Vidav/SettingsUI/UsagePage.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/SessionList/AccountMeterDisplay.h"
#include "ZovirOrez/SessionList/PanelStrings.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <algorithm>
#include <chrono>

namespace vidav {
namespace {

std::string tokensText(const ClaudeUsageTotals& totals) {
    std::string text = ClaudeUsageScanner::formatTokens(totals.inputTokens);
    text += " / ";
    text += ClaudeUsageScanner::formatTokens(totals.outputTokens);
    return text;
}

/// "in 3 hours", "in 2 days" in `locale`: the largest whole unit of the time left, a minute at least.
std::string relativeReset(TimePoint resetsAt, TimePoint now, const std::string& locale) {
    using namespace std::chrono;
    const auto left = duration_cast<minutes>(resetsAt - now).count();
    const bool past = left < 0;
    const long long size = past ? -left : left;
    double amount = static_cast<double>(std::max<long long>(size, 1));
    UDateRelativeUnit unit = UDAT_RELATIVE_MINUTES;
    if (size >= 48 * 60) {
        amount = static_cast<double>(size / (24 * 60));
        unit = UDAT_RELATIVE_DAYS;
    } else if (size >= 60) {
        amount = static_cast<double>(size / 60);
        unit = UDAT_RELATIVE_HOURS;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString formatted;
    formatter.format(amount, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, formatted, status);
    if (U_FAILURE(status))
        return {};
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

} // namespace

UsageStatusLines UsageStatusLines::live() {
    UsageStatusLines lines;
    lines.chainNewFolders = [] {
        return ConfigInstaller::chainNewStatusLineDirs(ClaudeConfigPaths::allLiveConfigDirs(),
                                                       VidavHome::current().standardizedPath);
    };
    lines.foldersWithoutStatusLine = [] {
        return ConfigInstaller::dirsWithoutStatusLine(ClaudeConfigPaths::allLiveConfigDirs(),
                                                      VidavHome::current().standardizedPath);
    };
    return lines;
}

UsagePage::UsagePage(Services services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)) {
    claudeEnabled_ = ConfigInstaller::isEnabled("claude", services_.settings);
    lastShowUsageStats_ = showUsageStats();
    l10nObserver_ = services_.l10n.addObserver([this] { changed(); });
    settingsObservers_.push_back(services_.settings.observeKey("showUsageStats", [this] {
        const bool now = showUsageStats();
        // Only a change to on asks for a scan; the value the page starts with asks nothing.
        if (now && !lastShowUsageStats_ && services_.links.refreshClaudeUsageIfStale)
            services_.links.refreshClaudeUsageIfStale();
        lastShowUsageStats_ = now;
        changed();
    }));
    for (const char* key : {"showAccountTag", "usageBridgeEnabled"})
        settingsObservers_.push_back(services_.settings.observeKey(key, [this] { changed(); }));
    if (services_.links.observeMeters)
        stopObservingMeters_ = services_.links.observeMeters([this] { changed(); });
    settingsObservers_.push_back(services_.settings.observeKey(ConfigInstaller::enabledKey("claude"), [this] {
        claudeEnabled_ = ConfigInstaller::isEnabled("claude", services_.settings);
        changed();
    }));
}

UsagePage::~UsagePage() {
    if (stopObservingMeters_)
        stopObservingMeters_();
    for (SettingsBackend::KeyObserverID id : settingsObservers_)
        services_.settings.removeKeyObserver(id);
    services_.l10n.removeObserver(l10nObserver_);
}

void UsagePage::appeared() {
    const UsagePageLinks& links = services_.links;
    if (links.present()) {
        if (links.refreshClaudeUsageIfStale)
            links.refreshClaudeUsageIfStale();
        // Shown already (a second view of the page): neither the timer nor the limits are asked again.
        if (!(links.usagePageVisible && links.usagePageVisible())) {
            links.setUsagePageVisible(true);
            if (links.refreshLimitsIfDue)
                links.refreshLimitsIfDue(false);
        }
    }
    claudeEnabled_ = ConfigInstaller::isEnabled("claude", services_.settings);
    if (usageBridgeEnabled() && services_.statusLines.chainNewFolders) {
        // A folder made since the bridge went on gets it too; what fails here is not the user's to fix now.
        (void)services_.statusLines.chainNewFolders();
        if (links.present() && links.restartDiscoveryWatcher)
            links.restartDiscoveryWatcher();
    }
    refreshMissingStatusLineDirs();
    changed();
}

void UsagePage::disappeared() {
    const UsagePageLinks& links = services_.links;
    if (links.present() && links.usagePageVisible && links.usagePageVisible())
        links.setUsagePageVisible(false);
}

bool UsagePage::showUsageStats() const {
    return services_.settings.boolean("showUsageStats").value_or(true);
}

void UsagePage::setShowUsageStats(bool on) {
    services_.settings.setValue("showUsageStats", JSONValue(on));
}

bool UsagePage::showAccountTag() const {
    return services_.settings.boolean("showAccountTag").value_or(true);
}

void UsagePage::setShowAccountTag(bool on) {
    services_.settings.setValue("showAccountTag", JSONValue(on));
}

bool UsagePage::usageBridgeEnabled() const {
    return services_.settings.boolean("usageBridgeEnabled").value_or(false);
}

void UsagePage::setUsageBridgeEnabled(bool on) {
    bridgeFailure_ = UsageBridgeConsent::apply(on, services_.settings, services_.statusLines.install,
                                               services_.statusLines.uninstall);
    refreshMissingStatusLineDirs();
    // The watcher follows the folders the status line now writes into.
    if (services_.links.present() && services_.links.restartDiscoveryWatcher)
        services_.links.restartDiscoveryWatcher();
    changed();
}

std::optional<std::string> UsagePage::statusLineNote() const {
    if (missingStatusLineDirs_.empty())
        return std::nullopt;
    return text(usageBridgeEnabled() ? "usage_bridge_added_statusline" : "usage_bridge_no_statusline");
}

std::optional<std::string> UsagePage::failureNote() const {
    if (!bridgeFailure_)
        return std::nullopt;
    return text(UsageBridgeConsent::textKey(*bridgeFailure_));
}

std::optional<std::string> UsagePage::noAccountsNote() const {
    const std::vector<AccountMeter> all = meters();
    if (std::ranges::any_of(all, [](const AccountMeter& m) { return m.provider == MeterProvider::claude; }))
        return std::nullopt;
    return text(showUsageStats() ? "usage_no_accounts" : "usage_meters_off");
}

std::vector<UsageSection> UsagePage::sections() const {
    const std::vector<AccountMeter> all = meters();
    std::vector<UsageSection> sections;
    const auto accountSection = [this](const AccountMeter& meter) {
        return UsageSection{meter.provider, accountLabel(meter), std::nullopt, std::nullopt,
                            accountRows(meter)};
    };
    std::vector<const AccountMeter*> codex;
    for (const AccountMeter& meter : all) {
        if (meter.provider == MeterProvider::claude)
            sections.push_back(accountSection(meter));
        else
            codex.push_back(&meter);
    }
    if (codex.empty())
        return sections;
    UsageSection group{MeterProvider::codex, std::nullopt, text("usage_group_codex"),
                       text("usage_codex_desc"), std::nullopt};
    // One Codex account needs no header of its own: the group is its section.
    if (codex.size() == 1)
        group.rows = accountRows(*codex.front());
    sections.push_back(std::move(group));
    if (codex.size() > 1)
        for (const AccountMeter* meter : codex)
            sections.push_back(accountSection(*meter));
    return sections;
}

std::string UsagePage::accountLabel(const AccountMeter& meter) const {
    if (meter.provider == MeterProvider::codex)
        return AccountUsageReader::label(meter);
    if (meter.email && !meter.email->empty())
        return *meter.email;
    return text(meter.isSignedOut ? "usage_signed_out" : "usage_unnamed_account");
}

std::string_view UsagePage::limitsAbsentKey(const AccountMeter& meter, bool bridgeOn) {
    if (meter.provider == MeterProvider::codex)
        return "usage_codex_limits_absent";
    return bridgeOn ? "usage_limits_absent_bridge_on" : "usage_limits_absent";
}

UsageAccountRows UsagePage::accountRows(const AccountMeter& meter) const {
    UsageAccountRows rows;
    if (meter.tokensCounted) {
        rows.fiveHourTokens = tokensText(meter.fiveHourTokens);
        rows.todayTokens = tokensText(meter.todayTokens);
    }
    const TimePoint now = services_.clock();
    const bool anyWindow = meter.windows && (meter.windows->fiveHour || meter.windows->sevenDay);
    if (!anyWindow) {
        rows.limitsAbsent = text(limitsAbsentKey(meter, usageBridgeEnabled()));
    } else {
        const std::string locale = services_.strings.meterDateLocale();
        const auto line = [&](std::string label, const RateWindow& window) {
            std::string percentText = std::to_string(window.usedPercentage);
            percentText += "%";
            return UsageWindowLine{std::move(label), window.usedPercentage, std::move(percentText),
                                   relativeReset(window.resetsAt, now, locale)};
        };
        if (meter.windows->fiveHour)
            rows.windows.push_back(line(text("meter_five_hour"), *meter.windows->fiveHour));
        if (meter.windows->sevenDay)
            rows.windows.push_back(line(text("meter_week"), *meter.windows->sevenDay));
    }
    if (meter.tierLabel && !meter.tierLabel->empty())
        rows.plan = *meter.tierLabel;
    if (meter.fetchedAt && now - *meter.fetchedAt > dataAsOfAfter)
        rows.dataAsOf = services_.l10n.format(
            "meter_data_as_of", {AccountMeterDisplay::ageString(*meter.fetchedAt, now, services_.strings)});
    return rows;
}

std::string UsagePage::text(std::string_view key) const {
    return services_.l10n[key];
}

std::vector<AccountMeter> UsagePage::meters() const {
    return services_.meters ? services_.meters() : std::vector<AccountMeter>{};
}

void UsagePage::refreshMissingStatusLineDirs() {
    missingStatusLineDirs_ = services_.statusLines.foldersWithoutStatusLine
                                 ? services_.statusLines.foldersWithoutStatusLine()
                                 : std::vector<std::string>{};
}

void UsagePage::changed() const {
    if (onChange_)
        onChange_();
}

} // namespace vidav
