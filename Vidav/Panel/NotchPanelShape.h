// The zidize's outline: a top edge that flares out past the rectangle on both sides, like the notch itself,
// and rounded bottom corners; and the thin rule drawn between parts of the open zidize. Plain vector paths,
// which the QML side turns into shapes.
#pragma once

#include "Vidav/Card/ShapePath.h"
#include "Vidav/Panel/PanelScreen.h"

#include <vector>

namespace vidav {

struct NotchPanelShape {
    /// How far the top edge reaches past the rectangle on each side, and how far down the shoulders run.
    double topExtension = 0;
    /// The wanted radius of the bottom corners; capped at a quarter of the width and half the height.
    double bottomRadius = 0;
    /// The least height of the outline from the rectangle's top.
    double minHeight = 0;

    /// The closed outline for `rect` (y grows downwards), starting at the top edge's left end.
    ShapePath path(const PanelRect& rect) const;
};

namespace Line {

/// A horizontal segment through the rectangle's middle, for stroking.
ShapePath path(const PanelRect& rect);

} // namespace Line

} // namespace vidav
