#include "Vidav/WhatsNew/WhatsNewCard.h"

#include "Vidav/L10n/L10n.h"

namespace vidav {

WhatsNewCard WhatsNewCard::of(const WhatsNewEntry& entry, bool hasReleaseNotes, const L10n& l10n,
                              const std::function<std::string(std::string_view)>& text) {
    const auto lookup = [&](std::string_view key) { return text ? text(key) : l10n[key]; };
    WhatsNewCard card;
    card.title = l10n.format("whats_new_title", {entry.version});
    for (std::size_t index = 0; index < entry.highlights.size(); ++index) {
        const WhatsNewHighlight& highlight = entry.highlights[index];
        const bool first = index == 0;
        const bool last = index + 1 == entry.highlights.size();
        card.rows.push_back({highlight.symbol, lookup(highlight.titleKey), lookup(highlight.sentenceKey),
                             !first, first ? 0.0 : 10.0, last ? 0.0 : 10.0});
    }
    card.showsUsageStatisticsSwitch = entry.showsUsageStatisticsSwitch;
    card.usageLabel = l10n["about_share_usage_stats"];
    card.usageExplanation = l10n["about_share_usage_stats_desc"];
    card.hasReleaseNotes = hasReleaseNotes;
    card.releaseNotesButton = l10n["about_release_notes"];
    card.doneButton = l10n["onboarding_done"];
    return card;
}

} // namespace vidav
