// The geometric questions the panel asks about the screens: which screen it hangs from when the user leaves
// the choice to us, how tall the top band is, how wide the camera housing is, and a text that finds a screen
// again.
//
// Every answer is a function of values: the Qt side passes the screens, the window list and the settings in,
// so the choices are tested without a display. Screens and window bounds are both in Qt's logical pixels, y
// down.
#pragma once

#include "Vidav/Panel/PanelGeometry.h"
#include "Vidav/Panel/PanelScreen.h"
#include "Vidav/Settings/NotchHeightMode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// One attached screen as the automatic choice sees it, in the order of the screen list.
struct ScreenCandidate {
    PanelRect frame;
    bool hasNotch = false; ///< the screen reports menu-bar areas beside a camera housing
    bool isMain = false;   ///< the primary screen
};

/// What a screen says about a camera housing. Linux screens have none: every field stays 0.
struct ScreenNotch {
    double safeAreaTopInset = 0;
    double auxiliaryTopLeftWidth = 0;
    double auxiliaryTopRightWidth = 0;

    bool hasNotch() const { return auxiliaryTopLeftWidth > 0 || auxiliaryTopRightWidth > 0; }
};

namespace ScreenDetector {

inline constexpr double defaultCustomNotchHeight = 37;
inline constexpr double minCustomNotchHeight = 15;
inline constexpr double maxCustomNotchHeight = 60;
/// A top band must be taller than this to count as a menu bar (strictly).
inline constexpr double bandThreshold = 5;
/// The height used when no screen has a measurable band.
inline constexpr double fallbackBarHeight = 25;

/// The screen the panel hangs from under "auto": the first screen containing the window's centre, else the
/// one it overlaps most (earlier on a tie), else the first notched, else the main, else 0. None for no
/// candidates.
std::optional<std::size_t> autoPreferredIndex(const std::vector<ScreenCandidate>& candidates,
                                              const std::optional<PanelRect>& activeWindowBounds);

/// The bounds of the frontmost application's front normal window from a front-to-back window list. When the
/// frontmost process is this one, the front normal window of any other process; otherwise, when the frontmost
/// process has none, the front normal window of anyone. This process's windows never count.
std::optional<PanelRect>
frontmostApplicationWindowBounds(std::optional<long long> frontmostPid, long long ownPid,
                                 const std::optional<std::vector<WindowListEntry>>& windowList);

/// The height of the top band by "notchHeightMode". `band` is the screen's own menu-bar band, `mainBand` the
/// primary screen's (absent without one); `customHeight` is "customNotchHeight" (absent when not stored).
double topBarHeight(NotchHeightMode mode, std::optional<double> customHeight, const ScreenNotch& notch,
                    double band, std::optional<double> mainBand);

/// The same over the settings now in `SettingsManager`.
double topBarHeight(const PanelScreen& screen, const ScreenNotch& notch,
                    const std::optional<PanelScreen>& mainScreen);

/// The camera housing's width: the top edge between the two menu-bar areas, else 14 % of the width in
/// 160...240.
double notchWidth(double screenWidth, const ScreenNotch& notch = {});

/// "x:y:width:height" of the frame grown outward to whole pixels.
std::string signature(const PanelRect& frame);

/// A rectangle in X's physical pixels mapped to Qt's logical ones: Qt keeps each screen's origin and divides
/// the distance from it by the screen's pixel ratio. The screen is the one whose physical area holds the
/// rectangle's centre; off every screen the rectangle is taken as it is.
PanelRect logicalFromPhysical(const PanelRect& physical, const std::vector<PanelScreen>& screens);

/// Every window of a physical-pixel list mapped the same way; windows without a rectangle stay without.
std::vector<WindowListEntry> logicalWindowList(std::vector<WindowListEntry> windows,
                                               const std::vector<PanelScreen>& screens);

/// The first screen of `screens` whose signature is `wanted`.
std::optional<std::size_t> screenMatching(std::string_view wanted, const std::vector<PanelScreen>& screens);

} // namespace ScreenDetector
} // namespace vidav
