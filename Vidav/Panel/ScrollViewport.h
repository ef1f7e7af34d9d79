// Whether a row lies near enough to the visible part of its scroll view for its mascots to keep animating.
#pragma once

#include "Vidav/Panel/PanelScreen.h"

namespace vidav::ScrollViewport {

/// How far beyond the visible part, above and below, a card still counts as near.
inline constexpr double nearMargin = 96;

/// Whether `item` comes within `nearMargin` above or below `visible` (both in the content's coordinates). An
/// empty item counts as near.
bool isNearViewport(const PanelRect& item, const PanelRect& visible);

} // namespace vidav::ScrollViewport
