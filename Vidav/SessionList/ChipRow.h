// The chip row at the top of the open list: the needs-you chip, the four bucket chips, the Priority chip and
// the archived-sessions button, each with its texts, lamp, states and hover key, and the density step the
// row is drawn at. The view measures the row at each step; the choice, the texts and the colours are here.
#pragma once

#include "Vidav/SessionList/SessionListSections.h"

#include "ZovirOrez/Theme/ThemeColor.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vidav {

class L10n;

/// One density step of the row.
struct ChipRowRung {
    double trackingEm = 0;  ///< letter tracking of the chip labels, in em of the 11-pt chip font
    double rowSpacing = 0;  ///< between the row's items
    double lampSpacing = 0; ///< between a chip's lamp and its text

    static constexpr double chipFontSize = 11;
    double tracking() const { return trackingEm * chipFontSize; }

    /// The steps in the order they are tried, roomiest first.
    static const std::array<ChipRowRung, 3> rungs;

    /// The index of the first step whose measured row (`idealWidths`, in step order) fits `available`;
    /// the tightest when none does, as labels never truncate.
    static std::size_t choose(std::span<const double> idealWidths, double available);

    bool operator==(const ChipRowRung&) const = default;
};

inline const std::array<ChipRowRung, 3> ChipRowRung::rungs{{{0.09, 5, 6}, {0.05, 4, 5}, {0, 2, 3}}};

enum class ChipKind { needsYou, bucket, priority, archived };

/// The dot in front of a chip's text. A part without a colour is not drawn.
struct ChipLamp {
    bool shown = false;
    bool lit = false;
    std::optional<ThemeColor> fill;
    std::optional<ThemeColor> ring; ///< 1.5 pt inside the edge
    std::optional<ThemeColor> glow; ///< a 3-pt shadow, its opacity in the colour's alpha
    bool operator==(const ChipLamp&) const = default;
};

struct Chip {
    ChipKind kind = ChipKind::bucket;
    /// Names the chip to the view and to `SessionListController::pressChip`: "needsYou", "working",
    /// "pending", "idle", "done", "parked", "archived".
    std::string id;
    /// What the list's hover set holds while the pointer is over it; empty for the needs-you chip.
    std::string hoverKey;
    /// The shown words, in capitals: a bucket's label, or the needs-you template's text before and after
    /// its count. The archived button shows no words.
    std::string prefix;
    std::string suffix;
    int count = 0;
    std::string countText;
    bool on = false;       ///< a bucket chip's sessions are shown; the Priority chip is focused
    bool enabled = true;   ///< takes taps
    bool selected = false; ///< the selected trait for assistive technologies
    bool hovered = false;
    ThemeColor labelColor;
    std::string help;    ///< help tag; empty where there is none
    std::string tooltip; ///< the panel tooltip
    std::string accessibleLabel;
    std::string accessibleHint;
    ChipLamp lamp;
    bool operator==(const Chip&) const = default;
};

struct ChipRowInputs {
    int needsYouCount = 0;
    SessionListSections::BucketCounts counts;
    std::size_t parkedCount = 0;
    std::size_t archivedCount = 0;
    ListFilterSettings filters;
    std::set<std::string> hovered;
};

namespace ChipRow {

/// The hover keys of the chips that can be hovered, in row order.
inline constexpr std::array<const char*, 6> hoverKeys{"Working", "Pending", "Idle",
                                                      "Done",    "Parked",  "Archived"};

struct NeedsYouText {
    std::string prefix;
    std::string count;
    std::string suffix;
    bool operator==(const NeedsYouText&) const = default;
};

/// The needs-you template split at its first "%@": the words before the count and the rest after it (later
/// "%@"s stay as written); a template without one gets the count at its end.
NeedsYouText needsYouText(int count, const std::string& textTemplate);

/// The row's items from the leading edge: needs-you, Working, the offered ones of Pending, Backlog and Done,
/// Priority when offered, and the archived button while some card is archived.
std::vector<Chip> chips(const ChipRowInputs& inputs, const L10n& l10n);

/// The setting a chip's tap flips; absent for the needs-you chip and the archived button.
std::optional<std::string> settingOf(const std::string& id);

} // namespace ChipRow
} // namespace vidav
