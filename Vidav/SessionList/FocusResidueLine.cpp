#include "Vidav/SessionList/FocusResidueLine.h"

#include "Vidav/L10n/L10n.h"

#include <optional>

namespace vidav::FocusResidueLine {

std::string words(const FocusResidue& residue, bool nothingLeft, const L10n& l10n) {
    const auto part = [&](int count, std::string_view one,
                          std::string_view many) -> std::optional<std::string> {
        if (count < 1)
            return std::nullopt;
        return l10n.format(count == 1 ? one : many, {std::to_string(count)});
    };
    const auto groups = part(residue.groups, "focus_count_groups_one", "focus_count_groups_many");
    const auto cards = part(residue.cards, "focus_count_cards_one", "focus_count_cards_many");
    std::string sentence;
    if (groups && cards)
        sentence = l10n.format("focus_residue_both", {*groups, *cards});
    else if (groups)
        sentence = l10n.format("focus_residue_groups", {*groups});
    else if (cards)
        sentence = l10n.format("focus_residue_cards", {*cards});
    if (!nothingLeft)
        return sentence;
    return sentence.empty() ? l10n["focus_nothing"] : l10n["focus_nothing"] + " \u00b7 " + sentence;
}

} // namespace vidav::FocusResidueLine
