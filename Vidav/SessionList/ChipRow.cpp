#include "Vidav/SessionList/ChipRow.h"

#include "Vidav/Card/MachinedKeyStyle.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"

#include "ZovirOrez/SessionList/LimitSpotlight.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>

namespace vidav {

std::size_t ChipRowRung::choose(std::span<const double> idealWidths, double available) {
    const std::size_t last = rungs.size() - 1;
    for (std::size_t index = 0; index < std::min(idealWidths.size(), last); ++index)
        if (idealWidths[index] <= available)
            return index;
    return last;
}

namespace ChipRow {

namespace {

constexpr std::string_view placeholder = "%@";

std::string capitals(const std::string& text) {
    return MachinedKeyStyle::shownLabel(text);
}

ChipLamp ringLamp() {
    ChipLamp lamp;
    lamp.shown = true;
    lamp.ring = VidavTheme::restStroke;
    return lamp;
}

Chip needsYouChip(int count, const L10n& l10n) {
    Chip chip;
    chip.kind = ChipKind::needsYou;
    chip.id = "needsYou";
    chip.count = count;
    const NeedsYouText text = needsYouText(count, l10n["chip_needs_you"]);
    chip.prefix = capitals(text.prefix);
    chip.countText = text.count;
    chip.suffix = capitals(text.suffix);
    chip.labelColor = VidavTheme::textTertiary;
    chip.help = l10n["chip_needs_you_help"];
    chip.tooltip = chip.help;
    // Spoken as the template writes it, not in the capitals it is shown in.
    chip.accessibleLabel = text.prefix + text.count + text.suffix;
    chip.lamp = ringLamp();
    if (count >= 1) {
        chip.lamp.lit = true;
        chip.lamp.ring.reset();
        chip.lamp.fill = VidavTheme::needsYou;
        chip.lamp.glow = VidavTheme::needsYou.withAlpha(0.8);
    }
    return chip;
}

Chip bucketChip(PanelTerm term, const char* hoverKey, int count, bool hidden,
                const std::set<std::string>& hovered) {
    Chip chip;
    chip.kind = ChipKind::bucket;
    chip.id = std::string(rawValue(term));
    chip.hoverKey = hoverKey;
    chip.count = count;
    chip.countText = std::to_string(count);
    chip.on = !hidden;
    chip.selected = chip.on;
    chip.hovered = hovered.contains(chip.hoverKey);
    const L10nPanelStrings strings;
    chip.prefix = capitals(strings.filterChipLabel(term)) + " ";
    chip.labelColor = chip.hovered ? VidavTheme::textPrimary : VidavTheme::textTertiary;
    chip.help = strings.filterChipHelp(term, chip.on);
    chip.tooltip = L10nPanelStrings::filterChipTooltip(term, chip.on);
    chip.accessibleLabel = L10nPanelStrings::filterChipAccessibleLabel(term);
    chip.accessibleHint = chip.help;
    // A hidden bucket shows no lamp; an empty shown one a grey ring.
    if (!chip.on)
        return chip;
    chip.lamp = ringLamp();
    if (count >= 1) {
        const LegendLamp legend = LimitSpotlight::legendLamp(term);
        chip.lamp.lit = true;
        chip.lamp.ring.reset();
        if (legend.filled)
            chip.lamp.fill = legend.hue;
        else
            chip.lamp.ring = legend.hue;
        chip.lamp.glow = legend.glow ? legend.hue.withAlpha(0.8) : legend.hue;
    }
    return chip;
}

Chip priorityChip(int count, bool focusStored, const std::set<std::string>& hovered, const L10n& l10n) {
    Chip chip;
    chip.kind = ChipKind::priority;
    chip.id = "parked";
    chip.hoverKey = "Parked";
    chip.count = count;
    chip.countText = std::to_string(count);
    // Focus counts only while some card carries the mark; the stored setting stays as it is.
    const bool focused = focusStored && count >= 1;
    chip.on = focused;
    chip.selected = focused;
    chip.enabled = count >= 1;
    chip.hovered = hovered.contains(chip.hoverKey);
    const L10nPanelStrings strings;
    const std::string label = strings.filterChipLabel(PanelTerm::parked);
    chip.prefix = capitals(label) + " ";
    chip.labelColor = focused                      ? VidavTheme::parked
                      : chip.hovered && count >= 1 ? VidavTheme::textPrimary
                                                   : VidavTheme::textTertiary;
    chip.help = focused ? l10n["chip_pinned_focus_clear"] : strings.filterChipHelp(PanelTerm::parked, false);
    chip.tooltip = chip.help;
    chip.accessibleLabel = label;
    chip.lamp = ringLamp();
    if (count >= 1) {
        chip.lamp.lit = true;
        chip.lamp.ring.reset();
        chip.lamp.fill = VidavTheme::parked;
        chip.lamp.glow = VidavTheme::parked;
    }
    return chip;
}

Chip archivedButton(std::size_t count, const std::set<std::string>& hovered, const L10n& l10n) {
    Chip chip;
    chip.kind = ChipKind::archived;
    chip.id = "archived";
    chip.hoverKey = "Archived";
    chip.count = static_cast<int>(count);
    chip.countText = std::to_string(count);
    chip.hovered = hovered.contains(chip.hoverKey);
    chip.labelColor = VidavTheme::textPrimary;
    // The panel tooltip only: no help tag.
    chip.tooltip = l10n["chip_archived_help"];
    chip.accessibleLabel = l10n["chip_archived"];
    return chip;
}

} // namespace

NeedsYouText needsYouText(int count, const std::string& textTemplate) {
    NeedsYouText text;
    text.count = std::to_string(count);
    const std::size_t at = textTemplate.find(placeholder);
    if (at == std::string::npos) {
        text.prefix = textTemplate;
        return text;
    }
    text.prefix = textTemplate.substr(0, at);
    text.suffix = textTemplate.substr(at + placeholder.size());
    return text;
}

std::vector<Chip> chips(const ChipRowInputs& inputs, const L10n& l10n) {
    const ListFilterSettings& filters = inputs.filters;
    const auto& counts = inputs.counts;
    std::vector<Chip> row;
    row.push_back(needsYouChip(inputs.needsYouCount, l10n));
    row.push_back(
        bucketChip(PanelTerm::working, "Working", counts.working, filters.hideWorking, inputs.hovered));
    if (filters.chipPending)
        row.push_back(
            bucketChip(PanelTerm::pending, "Pending", counts.pending, filters.hidePending, inputs.hovered));
    if (filters.chipIdle)
        row.push_back(bucketChip(PanelTerm::idle, "Idle", counts.idle, filters.hideIdle, inputs.hovered));
    if (filters.chipDone)
        row.push_back(bucketChip(PanelTerm::done, "Done", counts.done, filters.hideDone, inputs.hovered));
    if (filters.chipParked)
        row.push_back(
            priorityChip(static_cast<int>(inputs.parkedCount), filters.priorityFocus, inputs.hovered, l10n));
    if (inputs.archivedCount >= 1)
        row.push_back(archivedButton(inputs.archivedCount, inputs.hovered, l10n));
    return row;
}

std::optional<std::string> settingOf(const std::string& id) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> settings{{
        {"working", "panelHideWorking"},
        {"pending", "panelHidePending"},
        {"idle", "panelHideIdle"},
        {"done", "panelHideDone"},
        {"parked", "panelPriorityFocus"},
    }};
    const auto found = std::ranges::find(settings, id, &std::pair<std::string_view, std::string_view>::first);
    if (found == settings.end())
        return std::nullopt;
    return std::string(found->second);
}

} // namespace ChipRow
} // namespace vidav
