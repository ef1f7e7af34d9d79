// Whether a card lies near enough to the visible part of its scroll view to keep animating, and what the
// card's mascots are then allowed to do.
#pragma once

#include "Vidav/Panel/PanelScreen.h"

#include <optional>

namespace vidav::ScrollViewport {

/// How far beyond the visible part, above and below, a card still counts as near.
inline constexpr double nearMargin = 96;

/// Whether `item` comes within `nearMargin` above or below `visible` (both in the content's coordinates). An
/// empty item counts as near.
bool isNearViewport(const PanelRect& item, const PanelRect& visible);

/// What the card's subtree may do: unchanged from upstream when the probe is off, else upstream and near.
constexpr bool animationsActive(bool probeEnabled, bool upstreamActive, bool nearViewport) {
    return probeEnabled ? upstreamActive && nearViewport : upstreamActive;
}

/// Reports an answer the first time and then only when it changes.
class Reporter {
public:
    /// Whether `near` is news to report.
    [[nodiscard]] bool take(bool near) {
        if (last_ == near)
            return false;
        last_ = near;
        return true;
    }

private:
    std::optional<bool> last_;
};

} // namespace vidav::ScrollViewport
