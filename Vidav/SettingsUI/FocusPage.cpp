#include "Vidav/SettingsUI/FocusPage.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/FocusLens.h"

#include <algorithm>
#include <string>

namespace vidav {

FocusPage::FocusPage(Services services)
    : services_(services), follower_(services_.l10n, services_.defaults,
                                     {"panelChipPending", "panelChipIdle", "panelChipDone", "panelChipParked",
                                      "panelFocusShowsWorking", "panelFocusShowsPending",
                                      "panelFocusShowsPriority", "archiveRetentionHours"},
                                     nullptr) {}

const FocusPage::Switch* FocusPage::find(std::string_view key) const {
    if (const auto chip = std::ranges::find(chipSwitches, key, &Switch::key); chip != chipSwitches.end())
        return &*chip;
    const auto kind = std::ranges::find(focusSwitches, key, &Switch::key);
    return kind == focusSwitches.end() ? nullptr : &*kind;
}

bool FocusPage::isOn(std::string_view key) const {
    const Switch* found = find(key);
    return found != nullptr && services_.defaults.boolean(std::string(key)).value_or(found->initial);
}

void FocusPage::setOn(std::string_view key, bool on) {
    if (find(key) == nullptr || (!on && !isEnabled(key)))
        return;
    services_.defaults.setValue(std::string(key), on);
}

bool FocusPage::isEnabled(std::string_view key) const {
    if (std::ranges::find(focusSwitches, key, &Switch::key) == focusSwitches.end())
        return find(key) != nullptr;
    const FocusScope scope{isOn("panelFocusShowsWorking"), isOn("panelFocusShowsPending"),
                           isOn("panelFocusShowsPriority")};
    return !(isOn(key) && scope.onCount() == 1);
}

std::vector<std::string> FocusPage::retentionTitles() const {
    std::vector<std::string> titles;
    for (const Option& option : retentionOptions)
        titles.push_back(services_.l10n[option.titleKey]);
    return titles;
}

int FocusPage::retentionIndex() const {
    const long long stored = services_.defaults.integer("archiveRetentionHours").value_or(168);
    const auto found = std::ranges::find(retentionOptions, stored, &Option::hours);
    return found == retentionOptions.end() ? -1 : static_cast<int>(found - retentionOptions.begin());
}

void FocusPage::chooseRetention(int hours) {
    if (std::ranges::find(retentionOptions, hours, &Option::hours) != retentionOptions.end())
        services_.defaults.setValue("archiveRetentionHours", hours);
}

} // namespace vidav
