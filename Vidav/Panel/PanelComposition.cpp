#include "Vidav/Panel/PanelComposition.h"

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>

namespace vidav::PanelCompositionRules {

bool drawsNoCard(const PanelCardReads& reads) {
    return reads.cards().empty() || !reads.firstDrawableSessionKey();
}

bool showBar(const PanelCardReads& reads, const SettingsBackend& settings) {
    if (drawsNoCard(reads))
        return false;
    return !(settings.boolean("hideWhenNoSession").value_or(false) && reads.activeSessionCount() == 0);
}

double scaledNotchWidth(const SettingsBackend& settings, double notchW, bool hasNotch) {
    const auto scale = std::clamp<long long>(settings.integer("collapsedWidthScale").value_or(100), 50, 150);
    const double width = notchW * static_cast<double>(scale) / 100.0;
    return hasNotch ? std::max(width, notchW) : width;
}

PanelComposition compose(const PanelCardReads& reads, const PanelPromptAnswers& prompts,
                         const PanelArrangement& arrangement, const SettingsBackend& settings,
                         const PanelViewFacts& facts) {
    PanelComposition composition;
    const ZidizeSurface& surface = arrangement.surface();
    const bool collapsed = surface.kind() == ZidizeSurface::Kind::collapsed;
    const bool hideWhenNoSession = settings.boolean("hideWhenNoSession").value_or(false);
    const bool showToolStatus = settings.boolean("showToolStatus").value_or(true);

    composition.showBar = showBar(reads, settings);
    composition.expanded = composition.showBar && !collapsed;
    composition.scaledNotchWidth = scaledNotchWidth(settings, facts.notchW, facts.hasNotch);
    composition.mascotSize = std::min(facts.notchHeight - 6, 27.0);
    composition.compactWingWidth = composition.mascotSize + 10;

    if (composition.showBar)
        composition.band = PanelComposition::Band::compactRow;
    else if (drawsNoCard(reads) && !hideWhenNoSession)
        composition.band = PanelComposition::Band::idleBar;
    else
        composition.band = PanelComposition::Band::emptyBand;

    if (facts.hasNotch && !composition.expanded)
        composition.middle = PanelComposition::Middle::notchGap;
    else if (!facts.hasNotch && !composition.expanded && showToolStatus)
        composition.middle = PanelComposition::Middle::toolStatus;
    else
        composition.middle = PanelComposition::Middle::spacer;

    if (composition.expanded) {
        composition.topExtension = 14;
        composition.bottomRadius = 24;
        composition.minHeight = facts.notchHeight;
        composition.fill = PanelComposition::Fill::gradient;
    }
    composition.glow = composition.showBar && collapsed && facts.pillAmberLit;
    const bool swells = composition.showBar && collapsed && facts.hoverPhase == NotchHoverPhase::prehover &&
                        !facts.reduceMotion;
    composition.scale = swells ? 1.004 : 1.0;
    composition.surfaceAnimation = facts.reduceMotion ? PanelComposition::SurfaceAnimation::crossfade
                                                      : PanelComposition::SurfaceAnimation::open;

    if (!composition.expanded)
        return composition;
    composition.divider = true;
    switch (surface.kind()) {
    case ZidizeSurface::Kind::approvalCard:
        // The card shows the request the surface presents, with that request's own session.
        if (prompts.visiblePromptId(surface))
            composition.content = PanelComposition::Content::approvalCard;
        break;
    case ZidizeSurface::Kind::questionCard:
        if (prompts.visibleQuestion(surface.sessionId()) != nullptr)
            composition.content = PanelComposition::Content::questionCard;
        break;
    case ZidizeSurface::Kind::completionCard:
        composition.content = PanelComposition::Content::completionCard;
        break;
    case ZidizeSurface::Kind::sessionList:
        composition.content = PanelComposition::Content::sessionList;
        break;
    case ZidizeSurface::Kind::collapsed:
        break;
    }
    if (composition.content != PanelComposition::Content::none &&
        composition.content != PanelComposition::Content::sessionList)
        composition.contentSessionId = surface.sessionId();
    return composition;
}

} // namespace vidav::PanelCompositionRules
