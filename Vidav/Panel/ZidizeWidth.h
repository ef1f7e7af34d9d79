// The zidize's width in each of its states, and whether the compact bar shows at all. Heights and the
// window's size are the panel geometry's.
#pragma once

#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Status/CollapsedPill.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// Everything the width reads, taken at the moment of the call.
struct ZidizeWidthInputs {
    // The screen the view was built for. Linux screens have no notch: `notchW` is then the nominal width.
    bool hasNotch = false;
    double notchHeight = 0;
    double notchW = 0;
    double screenWidth = 0;
    // Settings.
    long long collapsedWidthScale = 100; ///< percent
    bool hideWhenNoSession = false;
    // The view's state.
    bool idleHovered = false;
    bool prehover = false;           ///< the hover machine is in its prehover phase
    bool displayedToolStatus = true; ///< the compact zidize shows the tool status
    bool pillWidthLit = false;
    std::optional<std::string> pillFarewellText;
    // The application state.
    bool sessionsEmpty = true;
    int activeSessionCount = 0;
    bool surfaceCollapsed = true; ///< neither a card nor the session list is open
    AgentActivity status = AgentActivity::idle;
    /// The pill's text width in pixels (the pill's font).
    PillMetrics::TextWidth textWidth;
};

namespace ZidizeWidth {

/// Extra width the idle bar takes while hovered.
inline constexpr double idleHoverExtra = 176;

double scale(const ZidizeWidthInputs& in);
double scaled(const ZidizeWidthInputs& in);
/// The compact base width: with a notch never narrower than the notch.
double base(const ZidizeWidthInputs& in);
/// One compact wing.
double wing(const ZidizeWidthInputs& in);
double maxWidth(const ZidizeWidthInputs& in);

/// Whether the compact bar shows: there are sessions, and either empty panels are not hidden or one is
/// active.
bool showBar(const ZidizeWidthInputs& in);
/// The extra compact width for the pill: its text when it asks for the user, else the farewell text while the
/// width is still lit.
double needsYouExtra(const ZidizeWidthInputs& in, const std::optional<PillDisplay>& pill);
double panelWidth(const ZidizeWidthInputs& in, const std::optional<PillDisplay>& pill);

} // namespace ZidizeWidth
} // namespace vidav
