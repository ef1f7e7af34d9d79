#include "Vidav/SettingsUI/AppearancePreview.h"

#include "Vidav/Card/MachinedKeyStyle.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/SessionList/SessionRest.h"

#include <algorithm>
#include <chrono>

namespace vidav {

const std::vector<bool>& AppearancePreview::subagents() {
    static const std::vector<bool> live{true, false};
    return live;
}

const std::string& AppearancePreview::age() {
    // Whatever the cards' elapsed-time formatter makes of three minutes.
    static const std::string text =
        SessionRest::elapsedLabel(TimePoint{}, TimePoint{} + std::chrono::seconds(180));
    return text;
}

std::vector<bool> AppearancePreview::dotsUnderCreature() const {
    return showSubagentsBox && subDotsUnderCreature ? subagents() : std::vector<bool>{};
}

std::vector<bool> AppearancePreview::railDots() const {
    return showSubagentsBox && !subDotsUnderCreature ? subagents() : std::vector<bool>{};
}

std::string AppearancePreview::chipText(const L10n& l10n) {
    return MachinedKeyStyle::shownLabel(l10n["chip_working"]);
}

std::string AppearancePreview::railText(const L10n& l10n) {
    const auto& all = subagents();
    const auto completed = std::ranges::count(all, false);
    return MachinedKeyStyle::shownLabel(
        l10n.format("subrail_many", {std::to_string(all.size()), std::to_string(completed)}));
}

} // namespace vidav
