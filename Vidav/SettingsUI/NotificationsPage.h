// The Notifications page's state: when the panel opens by itself, the follow-up reminder, and when all sound
// is muted (quiet hours and the mute scenes) with the quiet state's live reasons. Every control writes its
// stored setting at once; the completion style is the page's own state from its creation, written only when
// the user picks; each quiet switch asks the quiet state to recompute at once.
#pragma once

#include "Vidav/SettingsUI/PageFollower.h"
#include "Vidav/Visibility/CompletionChannel.h"
#include "Vidav/Visibility/QuietState.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;

class NotificationsPage {
public:
    using CompletionStyle = CompletionChannel::CompletionStyle;

    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        /// The application's quiet state; absent, the page stores its switches and shows no reason.
        QuietState* quiet = nullptr;
        /// The time a field shows when its stored minutes name no time of day.
        std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); };
    };
    /// A switch of the page: its stored key and the value it has before anyone set it.
    struct Switch {
        std::string_view key;
        bool initial;
        /// Whether the quiet state depends on it.
        bool quiet;
    };
    struct Option {
        int value;
        std::string title;
        bool operator==(const Option&) const = default;
    };
    struct TimeOfDay {
        int hour = 0;
        int minute = 0;
        bool operator==(const TimeOfDay&) const = default;
    };

    static constexpr std::array<Switch, 8> switches{{{"smartSuppress", true, false},
                                                     {"autoOpenOnQuestion", true, false},
                                                     {"reminderIncludeNeedsYou", true, false},
                                                     {"reminderIncludeCompleted", false, false},
                                                     {"quietHoursEnabled", false, true},
                                                     {"quietWhileFocus", false, true},
                                                     {"quietWhileScreenLocked", false, true},
                                                     {"quietWhileScreenShared", false, true}}};
    static constexpr std::array<CompletionStyle, 3> completionStyles{
        CompletionStyle::expand, CompletionStyle::glance, CompletionStyle::off};
    static constexpr std::array<int, 5> reminderPresets{5, 10, 15, 30, 60};

    /// Takes the completion style once, as the finished-card rule reads it now.
    explicit NotificationsPage(Services services);
    ~NotificationsPage();
    NotificationsPage(const NotificationsPage&) = delete;
    NotificationsPage& operator=(const NotificationsPage&) = delete;

    /// Runs after the language, a key the page shows or the quiet state changed.
    void setOnChange(std::function<void()> onChange);

    /// The page came on screen: the Focus source's readability is read afresh, then the reasons.
    void appeared();

    bool isOn(std::string_view key) const;
    void setOn(std::string_view key, bool on);

    /// "Open the panel for 5 seconds", "Show a dot on the zidize", "Do nothing".
    std::vector<std::string> completionTitles() const;
    int completionIndex() const;
    /// Stores the style picked when it differs from the page's.
    void chooseCompletion(int index);

    /// "Off" (0), then the presets as "<n> min".
    std::vector<Option> reminderOptions() const;
    /// The option of the stored delay, -1 for one no option offers.
    int reminderIndex() const;
    void chooseReminder(int minutes);
    /// The two include switches show while the delay is 1 minute or more.
    bool showsReminderInclude() const;

    /// The time a quiet-hours field shows ("quietHoursStart", "quietHoursEnd"); stored minutes that name no
    /// time of day show the time now, and nothing is written until the user edits.
    TimeOfDay time(std::string_view key) const;
    /// Stores hour × 60 + minute.
    void setTime(std::string_view key, TimeOfDay time);
    /// The fields show while quiet hours are on.
    bool showsQuietHoursTimes() const { return isOn("quietHoursEnabled"); }

    /// The Focus source's note shows while the quiet state cannot read it, whatever the switch says.
    bool showsFocusAccessNote() const;
    /// What that note says: with the switch on, that sound stays on; with it off, that turning it on would
    /// not quiet anything.
    std::string focusAccessNote() const;
    /// How a shared screen is seen: from the desktop's screencasts and the running programs, or, where the
    /// screencasts cannot be read, from the programs alone.
    std::string screenSharedNote() const;
    /// "Quiet right now — <reasons>" while the quiet state holds any reason.
    std::optional<std::string> quietNow() const;
    /// The reasons' texts in their declared order, whatever the set's, joined by " · ".
    static std::string quietReasonList(const std::set<QuietState::Reason>& reasons, const L10n& l10n);

private:
    const Switch* find(std::string_view key) const;
    void changed() const;

    Services services_;
    CompletionStyle completionStyle_;
    PageFollower follower_;
    std::function<void()> onChange_;
    QuietState::ObserverID quietObserver_ = 0;
};

} // namespace vidav
