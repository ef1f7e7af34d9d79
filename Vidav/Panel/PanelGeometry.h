// Where the panel window sits: its size and frame on a screen, the correction of the frame when the inputs
// changed, the screen the display setting chooses, and the full-screen test.
//
// The panel is a fixed-size window hanging from the very top of its screen, centred, optionally moved
// sideways by the user's drag offset and clear of the status icons in the top band. Everything here is a
// function of values; the window controller passes the screens, the settings and the live answers in.
#pragma once

#include "Vidav/Panel/MenuBarIconAvoidance.h"
#include "Vidav/Panel/PanelScreen.h"
#include "Vidav/Platform/WindowListEntry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The placement settings the frame reads.
struct PanelPlacement {
    bool allowHorizontalDrag = false;
    double panelHorizontalOffset =
        0; ///< pixels right (positive) or left of centre; applies only with the drag
    bool avoidMenuBarIcons = true;

    /// The values in `SettingsManager` now.
    static PanelPlacement fromSettings();
};

/// The window controller's state that a refresh looks at.
struct PanelFrameState {
    std::optional<PanelRect> panelFrame; ///< absent while there is no panel window
    bool isAnimatingScreenHop = false;
    bool isDraggingPanel = false;
    std::optional<std::string> lastChosenScreenName; ///< the screen of the last build
};

namespace PanelGeometry {

using SpanSource = std::function<std::vector<XSpan>(const PanelScreen&)>;

inline constexpr double rowHeight = 76;
inline constexpr double minHeight = 300;
inline constexpr double maxWidth = 620;
/// The least margin the panel leaves on a narrow screen, over both sides together.
inline constexpr double screenMargin = 40;

/// The panel's size on `screen`: room for "maxVisibleSessions" rows (at least 2) plus the chrome charge.
PanelSize panelSize(const PanelScreen& screen, long long maxVisibleSessions, double chrome);

/// The frame of a panel of `size` on `screen`: top edge on the screen's top, centred, moved by the offset
/// (when dragging is allowed) or clear of the spans `occupied` answers (only at offset exactly 0), and kept
/// wholly on the screen. `occupied` is asked only when avoidance applies.
PanelRect panelFrame(const PanelScreen& screen, PanelSize size, const PanelPlacement& placement,
                     const SpanSource& occupied = MenuBarIconAvoidance::occupiedMenuBarRanges);

/// The index in `screens` that `displayChoice` names ("screen_" and a position in the list), else
/// `preferredScreen`. Absent only when there are no screens.
std::optional<std::size_t> chosenScreen(const std::vector<PanelScreen>& screens,
                                        std::string_view displayChoice, std::size_t preferredScreen);

/// The frame to set on the panel, or absent when nothing is to change: no panel, a screen hop or a drag
/// running, or the computed frame equal to the current one. The panel stays on the screen it was built for;
/// the display choice is consulted only when that screen is gone.
std::optional<PanelRect> refreshFrameIfChanged(const PanelFrameState& state,
                                               const std::vector<PanelScreen>& screens,
                                               std::string_view displayChoice, std::size_t preferredScreen,
                                               const std::function<PanelRect(const PanelScreen&)>& frameFor);

/// Whether the frontmost application shows a full-screen window: a normal window of its process at least as
/// large as the chosen screen, wherever it lies. This process's own windows never count; no window list
/// answers false.
bool isActiveSpaceFullscreen(std::optional<long long> frontmostPid, long long ownPid,
                             const PanelScreen& chosen,
                             const std::optional<std::vector<WindowListEntry>>& windowList);

} // namespace PanelGeometry
} // namespace vidav
