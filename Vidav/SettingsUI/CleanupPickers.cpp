#include "Vidav/SettingsUI/CleanupPickers.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vidav::CleanupPickers {

void StagedHours::set(int hours) {
    if (hours == hours_)
        return;
    hours_ = hours;
    changed();
    if (!isEditing_)
        commit_(hours);
}

void StagedHours::sync(int hours) {
    if (isEditing_ || hours == hours_)
        return;
    hours_ = hours;
    changed();
}

void StagedHours::setEditing(bool editing) {
    if (editing == isEditing_)
        return;
    isEditing_ = editing;
    changed();
    if (!editing)
        commit_(hours_);
}

void StagedHours::changed() const {
    if (onChange_)
        onChange_();
}

int sliderHours(double value) {
    if (std::isnan(value))
        return 1;
    return static_cast<int>(std::clamp(std::round(value), 1.0, 168.0));
}

CleanupPicker::CleanupPicker(SettingsBackend& defaults, Unit unit, std::string durationKey,
                             std::string armedKey, std::string_view labelKey, long long fallback,
                             std::vector<Option> options)
    : defaults_(&defaults), unit_(unit), durationKey_(std::move(durationKey)), armedKey_(std::move(armedKey)),
      labelKey_(labelKey), fallback_(fallback), options_(std::move(options)) {}

CleanupPicker CleanupPicker::idle(SettingsBackend& defaults) {
    return CleanupPicker(defaults, Unit::minutes, "sessionTimeout", "sessionCleanupCustomArmed",
                         "session_cleanup", 360,
                         {{0, "no_cleanup"},
                          {10, "10_minutes"},
                          {30, "30_minutes"},
                          {60, "1_hour"},
                          {120, "2_hours"},
                          {360, "6_hours"},
                          {720, "12_hours"},
                          {1440, "24_hours"},
                          {2880, "48_hours"},
                          {custom, "cleanup_custom"}});
}

CleanupPicker CleanupPicker::decay(SettingsBackend& defaults) {
    return CleanupPicker(defaults, Unit::hours, "pendingDecayHours", "pendingDecayCustomArmed",
                         "pending_decay", 12,
                         {{0, "never"},
                          {6, "6_hours"},
                          {12, "12_hours"},
                          {24, "24_hours"},
                          {48, "48_hours"},
                          {custom, "cleanup_custom"}});
}

long long CleanupPicker::stored() const {
    return defaults_->integer(durationKey_).value_or(fallback_);
}

bool CleanupPicker::armed() const {
    return defaults_->boolean(armedKey_).value_or(false);
}

bool CleanupPicker::isPreset(long long value) const {
    return std::ranges::any_of(
        options_, [value](const Option& option) { return option.value != custom && option.value == value; });
}

int CleanupPicker::selection() const {
    const long long value = stored();
    return !armed() && isPreset(value) ? static_cast<int>(value) : custom;
}

void CleanupPicker::choose(int value) {
    defaults_->setValue(armedKey_, value == custom);
    if (value != custom)
        defaults_->setValue(durationKey_, value);
}

int CleanupPicker::syncedHours() const {
    const long long value = stored();
    if (value == 0)
        return 168;
    const double hours =
        unit_ == Unit::minutes ? std::round(static_cast<double>(value) / 60.0) : static_cast<double>(value);
    return static_cast<int>(std::clamp(hours, 1.0, 168.0));
}

void CleanupPicker::storedChanged() {
    const bool shown = editorShown();
    const bool appeared = shown && !editorWasShown_;
    editorWasShown_ = shown;
    if (!shown)
        return;
    if (appeared) {
        SettingsBackend* defaults = defaults_;
        const std::string key = durationKey_;
        const bool minutes = unit_ == Unit::minutes;
        staged_.setCommit(
            [defaults, key, minutes](int hours) { defaults->setValue(key, minutes ? hours * 60 : hours); });
        // Arming writes a key this picker follows: the editor already counts as shown.
        if (!armed())
            defaults_->setValue(armedKey_, true);
    }
    staged_.sync(syncedHours());
}

std::string CleanupPicker::readout(const L10n& l10n) const {
    if (staged_.isEditing())
        return l10n.format("unit_hours", {std::to_string(staged_.hours())});
    const long long value = stored();
    if (value == 0)
        return l10n.format("unit_hours", {"168"});
    if (unit_ == Unit::minutes && value % 60 != 0)
        return l10n.format("unit_minutes", {std::to_string(value)});
    return l10n.format("unit_hours", {std::to_string(unit_ == Unit::minutes ? value / 60 : value)});
}

} // namespace vidav::CleanupPickers
