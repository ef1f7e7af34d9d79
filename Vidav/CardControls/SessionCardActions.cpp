#include "Vidav/CardControls/SessionCardActions.h"

#include "Vidav/AppState/PanelState.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"

#include <utility>

namespace vidav {

SessionCardActions::SessionCardActions(PanelState& appState, std::string sessionId, std::string pinKey,
                                       std::optional<std::string> inlinePromptId)
    : appState_(&appState), sessionId_(std::move(sessionId)), pinKey_(std::move(pinKey)),
      inlinePromptId_(std::move(inlinePromptId)) {}

void SessionCardActions::allowOnce() {
    // An empty prompt id would answer the first request of the queue, which may be another card's.
    if (inlinePromptId_ && !inlinePromptId_->empty())
        appState_->approvePermission(false, *inlinePromptId_);
}

void SessionCardActions::allowAlways() {
    if (inlinePromptId_ && !inlinePromptId_->empty())
        appState_->approvePermission(true, *inlinePromptId_);
}

void SessionCardActions::deny() {
    if (inlinePromptId_ && !inlinePromptId_->empty())
        appState_->denyPermission(*inlinePromptId_);
}

void SessionCardActions::dismissJumpFailure() {
    appState_->dismissJumpFailure(sessionId_);
}

void SessionCardActions::dismissNeedsYou() {
    appState_->dismissNeedsYou(sessionId_);
}

void SessionCardActions::park() {
    appState_->parkSession(sessionId_);
}

void SessionCardActions::unpark() {
    appState_->unparkSession(sessionId_);
}

void SessionCardActions::moveRest(SessionRestPhase phase) {
    appState_->moveSessionRest(sessionId_, phase);
}

void SessionCardActions::togglePriority() {
    const auto card = appState_->cards().find(sessionId_);
    if (card != appState_->cards().end() && card->second.parked)
        unpark();
    else
        park();
}

void SessionCardActions::archive() {
    appState_->offerArchiveUndo(appState_->archiveSession(sessionId_));
}

void SessionCardActions::togglePin(SettingsBackend& defaults) {
    PanelPinsStore::toggle(pinKey_, PanelPinsStore::sessionsKey, defaults);
    appState_->setPanelPins(PanelPins{PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults),
                                      PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults)});
}

bool SessionCardActions::performAccessibilityAction(std::string_view name, SettingsBackend& defaults) {
    if (name == "park_session_menu" || name == "unpark_session_menu") {
        togglePriority();
    } else if (name == "archive_session_menu") {
        archive();
    } else if (name == "menu_pin" || name == "menu_unpin") {
        togglePin(defaults);
    } else {
        return false;
    }
    return true;
}

bool SessionCardActions::collapseAfterJump(PanelArrangement& arrangement) {
    const ZidizeSurface::Kind kind = arrangement.surface().kind();
    if (kind != ZidizeSurface::Kind::sessionList && kind != ZidizeSurface::Kind::completionCard)
        return false;
    arrangement.setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
    return true;
}

} // namespace vidav
