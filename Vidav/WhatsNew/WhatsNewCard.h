// What the what's-new card shows for an entry: its title, one row per highlight with the lines between rows,
// the usage-statistics switch for the disclosure entry, and the buttons.
#pragma once

#include "Vidav/WhatsNew/WhatsNewCatalog.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;

struct WhatsNewCard {
    struct Row {
        std::string symbol;
        std::string title;
        std::string sentence;
        /// A hairline above the row, and the padding above and below it: 10 between rows, none at the ends.
        bool lineAbove = false;
        double paddingTop = 0;
        double paddingBottom = 0;
        bool operator==(const Row&) const = default;
    };

    std::string title;
    std::vector<Row> rows;
    bool showsUsageStatisticsSwitch = false;
    std::string usageLabel;
    std::string usageExplanation;
    /// "Release Notes" only when this build has notes; "Got it" always.
    bool hasReleaseNotes = false;
    std::string releaseNotesButton;
    std::string doneButton;

    /// The card for `entry`. `text` replaces the language's lookup of the highlights' keys when given.
    static WhatsNewCard of(const WhatsNewEntry& entry, bool hasReleaseNotes, const L10n& l10n,
                           const std::function<std::string(std::string_view)>& text = {});
};

} // namespace vidav
