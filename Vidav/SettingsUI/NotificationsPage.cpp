#include "Vidav/SettingsUI/NotificationsPage.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <ctime>

namespace vidav {

NotificationsPage::NotificationsPage(Services services)
    : services_(std::move(services)),
      completionStyle_(CompletionChannel::completionStyle(services_.defaults)),
      follower_(services_.l10n, services_.defaults,
                {"smartSuppress", "autoOpenOnQuestion", "reminderDelayMinutes", "reminderIncludeNeedsYou",
                 "reminderIncludeCompleted", "quietHoursEnabled", "quietHoursStart", "quietHoursEnd",
                 "quietWhileFocus", "quietWhileScreenLocked", "quietWhileScreenShared"},
                [this] { changed(); }) {
    if (services_.quiet != nullptr)
        quietObserver_ = services_.quiet->addObserver([this] { changed(); });
}

NotificationsPage::~NotificationsPage() {
    if (services_.quiet != nullptr)
        services_.quiet->removeObserver(quietObserver_);
}

void NotificationsPage::setOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
}

void NotificationsPage::changed() const {
    if (onChange_)
        onChange_();
}

void NotificationsPage::appeared() {
    if (services_.quiet == nullptr)
        return;
    services_.quiet->probeFocusReadability();
    services_.quiet->probeScreenCastReadability();
    services_.quiet->recompute();
}

const NotificationsPage::Switch* NotificationsPage::find(std::string_view key) const {
    const auto found = std::ranges::find(switches, key, &Switch::key);
    return found == switches.end() ? nullptr : &*found;
}

bool NotificationsPage::isOn(std::string_view key) const {
    const Switch* found = find(key);
    return found != nullptr && services_.defaults.boolean(std::string(key)).value_or(found->initial);
}

void NotificationsPage::setOn(std::string_view key, bool on) {
    const Switch* found = find(key);
    if (found == nullptr)
        return;
    services_.defaults.setValue(std::string(key), on);
    if (found->quiet && services_.quiet != nullptr)
        services_.quiet->recompute();
}

std::vector<std::string> NotificationsPage::completionTitles() const {
    std::vector<std::string> titles;
    for (const CompletionStyle style : completionStyles) {
        std::string key = "completion_style_";
        key += rawValue(style);
        titles.push_back(services_.l10n[key]);
    }
    return titles;
}

int NotificationsPage::completionIndex() const {
    return static_cast<int>(std::ranges::find(completionStyles, completionStyle_) - completionStyles.begin());
}

void NotificationsPage::chooseCompletion(int index) {
    if (index < 0 || index >= static_cast<int>(completionStyles.size()))
        return;
    const CompletionStyle picked = completionStyles[static_cast<std::size_t>(index)];
    if (picked == completionStyle_)
        return;
    completionStyle_ = picked;
    services_.defaults.setValue("completionNotificationStyle", std::string(rawValue(picked)));
    changed();
}

std::vector<NotificationsPage::Option> NotificationsPage::reminderOptions() const {
    std::vector<Option> options{{0, services_.l10n["reminder_off"]}};
    for (const int minutes : reminderPresets)
        options.push_back({minutes, services_.l10n.format("reminder_minutes", {std::to_string(minutes)})});
    return options;
}

int NotificationsPage::reminderIndex() const {
    const long long stored = services_.defaults.integer("reminderDelayMinutes").value_or(0);
    if (stored == 0)
        return 0;
    const auto found = std::ranges::find(reminderPresets, stored);
    return found == reminderPresets.end() ? -1 : static_cast<int>(found - reminderPresets.begin()) + 1;
}

void NotificationsPage::chooseReminder(int minutes) {
    if (minutes == 0 || std::ranges::find(reminderPresets, minutes) != reminderPresets.end())
        services_.defaults.setValue("reminderDelayMinutes", minutes);
}

bool NotificationsPage::showsReminderInclude() const {
    return services_.defaults.number("reminderDelayMinutes").value_or(0) >= 1;
}

NotificationsPage::TimeOfDay NotificationsPage::time(std::string_view key) const {
    const int fallback = key == "quietHoursStart" ? 1320 : 480;
    const std::optional<long long> stored = services_.defaults.integer(std::string(key));
    const long long minutes = stored.value_or(fallback);
    if (minutes >= 0 && minutes < 24 * 60)
        return {static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)};
    const std::time_t now = std::chrono::system_clock::to_time_t(services_.clock());
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min};
}

void NotificationsPage::setTime(std::string_view key, TimeOfDay time) {
    if (key != "quietHoursStart" && key != "quietHoursEnd")
        return;
    const int hour = std::clamp(time.hour, 0, 23);
    const int minute = std::clamp(time.minute, 0, 59);
    services_.defaults.setValue(std::string(key), hour * 60 + minute);
}

bool NotificationsPage::showsFocusAccessNote() const {
    return services_.quiet == nullptr || !services_.quiet->focusReadable();
}

std::string NotificationsPage::focusAccessNote() const {
    const bool on = services_.defaults.boolean("quietWhileFocus").value_or(false);
    return services_.l10n[on ? "quiet_while_focus_needs_access" : "quiet_while_focus_needs_access_off"];
}

std::string NotificationsPage::screenSharedNote() const {
    const bool castsRead = services_.quiet != nullptr && services_.quiet->screenCastReadable();
    return services_
        .l10n[castsRead ? "quiet_while_screen_shared_desc" : "quiet_while_screen_shared_guess_only"];
}

std::optional<std::string> NotificationsPage::quietNow() const {
    if (services_.quiet == nullptr || services_.quiet->reasons().empty())
        return std::nullopt;
    return services_.l10n.format("quiet_now", {quietReasonList(services_.quiet->reasons(), services_.l10n)});
}

std::string NotificationsPage::quietReasonList(const std::set<QuietState::Reason>& reasons,
                                               const L10n& l10n) {
    using Reason = QuietState::Reason;
    static constexpr std::array<std::pair<Reason, std::string_view>, 4> declared{{
        {Reason::hours, "quiet_reason_hours"},
        {Reason::focus, "quiet_reason_focus"},
        {Reason::screenLocked, "quiet_reason_screen_locked"},
        {Reason::screenShared, "quiet_reason_screen_shared"},
    }};
    std::string list;
    for (const auto& [reason, key] : declared) {
        if (!reasons.contains(reason))
            continue;
        if (!list.empty())
            list += " \u00B7 ";
        list += l10n[key];
    }
    return list;
}

} // namespace vidav
