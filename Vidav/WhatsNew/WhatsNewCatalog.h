// The curated what's-new entries, one for each release with something to tell, and their two lookups by
// marketing version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

struct WhatsNewHighlight {
    /// The row's icon, by its symbol name.
    std::string symbol;
    /// Localisation keys of the row's title and sentence.
    std::string titleKey;
    std::string sentenceKey;

    bool operator==(const WhatsNewHighlight&) const = default;
};

struct WhatsNewEntry {
    /// The marketing version the entry belongs to.
    std::string version;
    std::vector<WhatsNewHighlight> highlights;
    /// The card carries the usage-statistics switch and serves as their disclosure.
    bool showsUsageStatisticsSwitch = false;

    bool operator==(const WhatsNewEntry&) const = default;
};

struct WhatsNewCatalog {
    /// In release order.
    std::vector<WhatsNewEntry> entries;

    /// The catalogue the application ships, built once.
    static const WhatsNewCatalog& shipped();

    /// The entry of exactly that version (1.3.0 finds "1.3").
    [[nodiscard]] std::optional<WhatsNewEntry> entry(std::string_view version) const;
    /// The newest entry of the running version's family (major and minor) that is not newer than it; the
    /// first listed wins among equal versions.
    [[nodiscard]] std::optional<WhatsNewEntry> entryForAbout(std::string_view runningVersion) const;
};

} // namespace vidav
