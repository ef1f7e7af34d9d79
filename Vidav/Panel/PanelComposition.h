// What the panel view composes for the current state: the top band, the middle of the compact row, the
// outline and its fill, the needs-you glow, the prehover swell and the plate below the band.
#pragma once

#include "Vidav/Panel/NotchHoverPhase.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"

#include <optional>
#include <string>

namespace vidav {

class PanelArrangement;
class PanelCardReads;
class PanelPromptAnswers;
class SettingsBackend;

/// The view's own facts beside the application state.
struct PanelViewFacts {
    bool hasNotch = false;
    double notchHeight = 0;
    double notchW = 0;
    bool reduceMotion = false;
    NotchHoverPhase hoverPhase = NotchHoverPhase::collapsed;
    bool pillAmberLit = false;
};

struct PanelComposition {
    /// The first child of the panel column.
    enum class Band { compactRow, idleBar, emptyBand };
    /// Between the two wings of the compact row.
    enum class Middle { notchGap, toolStatus, spacer };
    /// What the expanded plate shows under the divider.
    enum class Content { none, approvalCard, questionCard, sessionList, completionCard };
    enum class Fill { black, gradient };
    enum class SurfaceAnimation { open, crossfade };

    bool showBar = false;
    bool expanded = false;
    Band band = Band::emptyBand;
    Middle middle = Middle::spacer;
    /// The notch width scaled by "collapsedWidthScale"; the notch gap and the idle bar's gap.
    double scaledNotchWidth = 0;
    /// The mascot's edge in the wings and the idle bar, and a compact wing's width.
    double mascotSize = 0;
    double compactWingWidth = 0;
    /// The outline: ears and bottom corners, and its least height (the band's while expanded, else none).
    double topExtension = 3;
    double bottomRadius = 12;
    double minHeight = 0;
    Fill fill = Fill::black;
    bool glow = false;
    /// The scale about the top centre; above 1 only in the prehover swell.
    double scale = 1.0;
    /// The dashed divider and the plate under the band.
    bool divider = false;
    Content content = Content::none;
    /// The session the plate's card shows; for the list, none.
    std::optional<std::string> contentSessionId;
    SurfaceAnimation surfaceAnimation = SurfaceAnimation::open;
};

namespace PanelCompositionRules {

/// No card is drawn: none at all, or only hidden ones (an ended headless run, a filtered folder). The panel
/// then composes, and answers the pointer, as it did before any session came.
bool drawsNoCard(const PanelCardReads& reads);

/// False when no card is drawn (none at all, or only hidden ones); else true unless "hideWhenNoSession" is
/// on and no session is active.
bool showBar(const PanelCardReads& reads, const SettingsBackend& settings);

/// "collapsedWidthScale" clamped to 50...150 applied to the notch width; never narrower than the notch on
/// a notched screen.
double scaledNotchWidth(const SettingsBackend& settings, double notchW, bool hasNotch);

PanelComposition compose(const PanelCardReads& reads, const PanelPromptAnswers& prompts,
                         const PanelArrangement& arrangement, const SettingsBackend& settings,
                         const PanelViewFacts& facts);

} // namespace PanelCompositionRules

} // namespace vidav
