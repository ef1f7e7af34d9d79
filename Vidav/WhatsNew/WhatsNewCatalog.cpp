#include "Vidav/WhatsNew/WhatsNewCatalog.h"

#include "ZovirOrez/WhatsNew/MarketingVersion.h"

namespace vidav {

const WhatsNewCatalog& WhatsNewCatalog::shipped() {
    static const WhatsNewCatalog catalog{{
        {"1.2",
         {{"bubble.left.and.bubble.right", "whats_new_1_2_codex_app_title",
           "whats_new_1_2_codex_app_sentence"},
          {"questionmark", "whats_new_1_2_codex_questions_title", "whats_new_1_2_codex_questions_sentence"},
          {"person.2", "whats_new_1_2_zidize_mascot_title", "whats_new_1_2_zidize_mascot_sentence"}},
         false},
        {"1.3",
         {{"text.bubble", "whats_new_1_3_claude_chat_title", "whats_new_1_3_claude_chat_sentence"},
          {"arrow.triangle.merge", "whats_new_1_3_subtasks_title", "whats_new_1_3_subtasks_sentence"},
          {"pin", "whats_new_1_3_codex_app_title", "whats_new_1_3_codex_app_sentence"},
          {"chart.bar", "whats_new_1_3_usage_stats_title", "whats_new_1_3_usage_stats_sentence"}},
         true},
        {"1.3.1",
         {{"hare", "whats_new_1_3_1_vodav_title", "whats_new_1_3_1_vodav_sentence"},
          {"chart.bar", "whats_new_1_3_usage_stats_title", "whats_new_1_3_1_usage_stats_sentence"}},
         true},
    }};
    return catalog;
}

std::optional<WhatsNewEntry> WhatsNewCatalog::entry(std::string_view version) const {
    const auto wanted = MarketingVersion::parse(version);
    if (!wanted)
        return std::nullopt;
    for (const WhatsNewEntry& each : entries)
        if (const auto own = MarketingVersion::parse(each.version); own && *own == *wanted)
            return each;
    return std::nullopt;
}

std::optional<WhatsNewEntry> WhatsNewCatalog::entryForAbout(std::string_view runningVersion) const {
    const auto running = MarketingVersion::parse(runningVersion);
    if (!running)
        return std::nullopt;
    const WhatsNewEntry* best = nullptr;
    std::optional<MarketingVersion> bestVersion;
    for (const WhatsNewEntry& each : entries) {
        const auto own = MarketingVersion::parse(each.version);
        if (!own || own->family() != running->family() || *running < *own)
            continue;
        if (!bestVersion || *bestVersion < *own) {
            best = &each;
            bestVersion = own;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

} // namespace vidav
