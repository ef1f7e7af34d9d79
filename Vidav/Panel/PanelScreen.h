// A screen as the panel's geometry sees it, and the rectangles it is measured in.
#pragma once

#include <string>

namespace vidav {

/// A rectangle in logical pixels, y growing downwards (Qt's screen space).
struct PanelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double right() const { return x + width; }
    double top() const { return y; }
    double bottom() const { return y + height; }
    double centerX() const { return x + width / 2; }

    bool operator==(const PanelRect&) const = default;
};

struct PanelSize {
    double width = 0;
    double height = 0;

    bool operator==(const PanelSize&) const = default;
};

/// One connected screen, taken from QScreen.
struct PanelScreen {
    std::string name;            ///< the output's name, e.g. "DP-1"; it also stands in for a display number
    PanelRect geometry;          ///< the whole screen
    PanelRect availableGeometry; ///< the screen less the desktop's panels and docks
    double devicePixelRatio = 1;

    /// The band a top panel (the menu bar's counterpart) takes: its strut, else 0.
    double menuBarHeight() const { return availableGeometry.top() - geometry.top(); }

    bool operator==(const PanelScreen&) const = default;
};

} // namespace vidav
