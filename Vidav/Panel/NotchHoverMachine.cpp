#include "Vidav/Panel/NotchHoverMachine.h"

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Panel/PanelComposition.h"

namespace vidav {

namespace {

const char* boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

NotchHoverMachine::NotchHoverMachine(PanelCardReads& reads, PanelArrangement& arrangement, MainQueue& queue,
                                     SettingsBackend& settings, PanelTooltipCenter& tooltips,
                                     ConversationPreviewCenter& wells, Setup setup)
    : reads_(reads), arrangement_(arrangement), queue_(queue), settings_(settings), tooltips_(tooltips),
      wells_(wells), setup_(std::move(setup)), lastSurface_(arrangement.surface()),
      lastPopoversOpen_(!arrangement.panelPopoversOpen().empty()) {
    observer_ = reads_.addObserver([this](AppStateField field) { stateChanged(field); });
}

NotchHoverMachine::~NotchHoverMachine() {
    reads_.removeObserver(observer_);
    hoverTimer_.cancel();
}

void NotchHoverMachine::stateChanged(AppStateField field) {
    // The state tells every write; the handlers run only for a changed value, never for the initial one.
    if (field == AppStateField::surface && arrangement_.surface() != lastSurface_) {
        const ZidizeSurface from = std::exchange(lastSurface_, arrangement_.surface());
        surfaceChanged(from, lastSurface_);
    } else if (field == AppStateField::panelPopoversOpen) {
        const bool open = !arrangement_.panelPopoversOpen().empty();
        if (open != lastPopoversOpen_) {
            lastPopoversOpen_ = open;
            popoversOpenChanged(open);
        }
    }
}

// ---- Inputs ----

void NotchHoverMachine::hoverMoved(double y) {
    if (hoverStay_ == NotchHoverStay::arrived)
        return;
    if (hoverStay_ == NotchHoverStay::cardClosedUnder && y >= setup_.notchHeight &&
        arrangement_.surface().kind() == ZidizeSurface::Kind::collapsed)
        return;
    const bool afterCard = hoverStay_ == NotchHoverStay::cardClosedUnder;
    hoverStay_ = NotchHoverStay::arrived;
    zidizeHoverGate(true, afterCard ? std::string(trackingSource) + "-after-card" : trackingSource);
}

void NotchHoverMachine::hoverEnded() {
    if (hoverStay_ != NotchHoverStay::away) {
        hoverStay_ = NotchHoverStay::away;
        zidizeHoverGate(false, trackingSource);
        return;
    }
    record("exit-already-heard", false, std::string("source=") + trackingSource);
}

void NotchHoverMachine::windowExit() {
    if (hoverStay_ == NotchHoverStay::away)
        return;
    hoverStay_ = NotchHoverStay::away;
    zidizeHoverGate(false, windowExitSource);
}

// ---- The machine ----

void NotchHoverMachine::zidizeHoverGate(bool hovering, const std::string& source) {
    const bool app = setup_.applicationIsActive && setup_.applicationIsActive();
    record("received", hovering,
           std::string("isHovered=") + boolText(isHovered_) + " phase=" + std::string(rawValue(hoverPhase_)) +
               " appActive=" + boolText(app) + " idle=" + boolText(idle()) + " source=" + source);
    if (!hovering) {
        tooltips_.dismiss();
        wells_.dismissHoverWell();
    }
    if (idle()) {
        record("idle-indicator", hovering);
        cancelHoverTimer();
        if (hovering) {
            if (!idleHovered_) {
                idleHovered_ = true;
                told(NotchAnimation::micro);
            }
        } else {
            armHoverTimer(idleLingerDelay, &NotchHoverMachine::idleLingerFired);
        }
        return;
    }
    if (!hovering) {
        pointerLeftZidize(false);
        return;
    }
    const ZidizeSurface& surface = arrangement_.surface();
    if (surface.isPromptCard()) {
        record("blocked-by-prompt-surface", true);
        return;
    }
    if (surface.kind() == ZidizeSurface::Kind::completionCard) {
        arrangement_.setCompletionHasBeenEntered(true);
        record("completion-card", true);
        return;
    }
    isHovered_ = true;
    setPhase(NotchHoverPhase::collapsed, NotchHoverPhase::prehover, NotchAnimation::hoverPrehover);
    armHoverTimer(expandDelay, &NotchHoverMachine::expandTimerFired);
    record("expand-armed", true);
    told(std::nullopt);
}

void NotchHoverMachine::pointerLeftZidize(bool afterPopoverClosed) {
    const ZidizeSurface& surface = arrangement_.surface();
    if (surface.isPromptCard()) {
        record("blocked-by-prompt-surface", false);
        return;
    }
    if (surface.kind() == ZidizeSurface::Kind::completionCard) {
        const bool collapses =
            arrangement_.completionHasBeenEntered() || arrangement_.deferCollapseOnMouseLeave();
        record("completion-card-exit", false, std::string("collapses=") + boolText(collapses));
        if (collapses) {
            cancelHoverTimer();
            arrangement_.setDeferCollapseOnMouseLeave(false);
            arrangement_.cancelCompletionQueue();
            arrangement_.setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
        }
        return;
    }
    if (!settingOr("collapseOnMouseLeave", true)) {
        record("exit-setting-off", false);
        isHovered_ = false;
        cancelHoverTimer();
        setPhase(NotchHoverPhase::prehover, NotchHoverPhase::collapsed, NotchAnimation::hoverPrehover);
        told(std::nullopt);
        return;
    }
    if (!afterPopoverClosed && !arrangement_.panelPopoversOpen().empty()) {
        record("panel-popover-open", false);
        cancelHoverTimer();
        return;
    }
    isHovered_ = false;
    setPhase(NotchHoverPhase::prehover, NotchHoverPhase::collapsed, NotchAnimation::hoverPrehover);
    armCollapseAfterExit();
    told(std::nullopt);
}

void NotchHoverMachine::armCollapseAfterExit() {
    armHoverTimer(collapseDelay, &NotchHoverMachine::collapseTimerFired);
    record("collapse-armed", false);
}

void NotchHoverMachine::expandTimerFired() {
    hoverTimer_ = {};
    if (!isHovered_) {
        record("expand-declined-not-hovered", false);
        return;
    }
    // A prompt card that opened while the timer ran is never replaced by hovering.
    if (arrangement_.surface().isPromptCard()) {
        record("blocked-by-prompt-surface", true);
        return;
    }
    // "hapticOnHover" asks for a tick here; Linux desktops have no haptic feedback to play it on.
    setPhase(NotchHoverPhase::prehover, NotchHoverPhase::expanded, std::nullopt);
    record("expanded", true);
    arrangement_.setSurface(ZidizeSurface::sessionList(), NotchAnimation::open);
    arrangement_.cancelCompletionQueue();
    if (!arrangement_.activeSessionId())
        arrangement_.setActiveSessionId(reads_.firstDrawableSessionKey());
    told(NotchAnimation::open);
}

void NotchHoverMachine::collapseTimerFired() {
    hoverTimer_ = {};
    if (isHovered_) {
        record("collapse-declined-hovered", true);
        return;
    }
    // An ask that opened its card after the pointer left waits for its answer, not for the pointer.
    if (arrangement_.surface().isPromptCard()) {
        record("blocked-by-prompt-surface", false);
        return;
    }
    setPhase(NotchHoverPhase::expanded, NotchHoverPhase::collapsed, std::nullopt);
    record("collapsed", false);
    arrangement_.setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
    told(NotchAnimation::close);
}

void NotchHoverMachine::idleLingerFired() {
    hoverTimer_ = {};
    if (idleHovered_) {
        idleHovered_ = false;
        told(NotchAnimation::micro);
    }
}

// ---- Handlers ----

void NotchHoverMachine::surfaceChanged(const ZidizeSurface& from, const ZidizeSurface& to) {
    // The stay: a card that closed straight to the compact zidize leaves the pointer resting under it.
    const bool toCompactOrList =
        to.kind() == ZidizeSurface::Kind::collapsed || to.kind() == ZidizeSurface::Kind::sessionList;
    if (hoverStay_ == NotchHoverStay::arrived && toCompactOrList && from.isCard() &&
        to.kind() == ZidizeSurface::Kind::collapsed)
        hoverStay_ = NotchHoverStay::cardClosedUnder;
    // The phase follows the surface.
    tooltips_.dismiss();
    wells_.dismissHoverWell();
    if (to.kind() != ZidizeSurface::Kind::collapsed)
        hoverPhase_ = NotchHoverPhase::expanded;
    else if (!isHovered_)
        hoverPhase_ = NotchHoverPhase::collapsed;
    told(std::nullopt);
}

void NotchHoverMachine::popoversOpenChanged(bool open) {
    if (open) {
        cancelHoverTimer();
        return;
    }
    if (arrangement_.surface().kind() == ZidizeSurface::Kind::collapsed)
        return;
    if (const auto host = setup_.panelHost.lock()) {
        if (host->pointerIsOverZidize())
            return;
    } else if (isHovered_) {
        return;
    }
    record("panel-popover-closed", false);
    pointerLeftZidize(true);
}

// ---- Helpers ----

bool NotchHoverMachine::idle() const {
    return PanelCompositionRules::drawsNoCard(reads_) && !settingOr("hideWhenNoSession", false);
}

bool NotchHoverMachine::settingOr(const char* key, bool fallback) const {
    return settings_.boolean(key).value_or(fallback);
}

void NotchHoverMachine::record(const std::string& decision, bool hovering, const std::string& detail) {
    arrangement_.recordHoverGate(decision, hovering, detail);
}

void NotchHoverMachine::cancelHoverTimer() {
    hoverTimer_.cancel();
    hoverTimer_ = {};
}

void NotchHoverMachine::armHoverTimer(Duration delay, void (NotchHoverMachine::*fire)()) {
    cancelHoverTimer();
    hoverTimer_ = queue_.postAfter(delay, [this, fire] { (this->*fire)(); });
}

void NotchHoverMachine::setPhase(NotchHoverPhase from, NotchHoverPhase to,
                                 std::optional<NotchAnimation> animation) {
    if (hoverPhase_ != from)
        return;
    hoverPhase_ = to;
    told(animation);
}

void NotchHoverMachine::told(std::optional<NotchAnimation> animation) {
    if (changed_)
        changed_(animation);
}

} // namespace vidav
