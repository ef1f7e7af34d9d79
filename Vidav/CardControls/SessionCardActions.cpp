#include "Vidav/CardControls/SessionCardActions.h"

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"

#include <utility>

namespace vidav {

InlinePermissionKeys::InlinePermissionKeys(PanelPromptAnswers& prompts, std::optional<std::string> promptId)
    : prompts_(&prompts), promptId_(std::move(promptId)) {}

void InlinePermissionKeys::allowOnce() {
    // An empty prompt id would answer the first request of the queue, which may be another card's.
    if (promptId_ && !promptId_->empty())
        prompts_->approvePermission(false, *promptId_);
}

void InlinePermissionKeys::allowAlways() {
    if (promptId_ && !promptId_->empty())
        prompts_->approvePermission(true, *promptId_);
}

void InlinePermissionKeys::deny() {
    if (promptId_ && !promptId_->empty())
        prompts_->denyPermission(*promptId_);
}

SessionCardActions::SessionCardActions(Roles roles, std::string sessionId, std::string pinKey,
                                       std::optional<std::string> inlinePromptId)
    : reads_(&roles.reads), actions_(&roles.actions), arrangement_(&roles.arrangement),
      jumpRecords_(&roles.jumpRecords), sessionId_(std::move(sessionId)), pinKey_(std::move(pinKey)),
      inlineKeys_(roles.prompts, std::move(inlinePromptId)) {}

void SessionCardActions::dismissJumpFailure() {
    jumpRecords_->dismissJumpFailure(sessionId_);
}

void SessionCardActions::dismissNeedsYou() {
    actions_->dismissNeedsYou(sessionId_);
}

void SessionCardActions::park() {
    actions_->parkSession(sessionId_);
}

void SessionCardActions::unpark() {
    actions_->unparkSession(sessionId_);
}

void SessionCardActions::moveRest(SessionRestPhase phase) {
    actions_->moveSessionRest(sessionId_, phase);
}

void SessionCardActions::togglePriority() {
    const auto card = reads_->cards().find(sessionId_);
    if (card != reads_->cards().end() && card->second.parked)
        unpark();
    else
        park();
}

void SessionCardActions::archive() {
    actions_->offerArchiveUndo(actions_->archiveSession(sessionId_));
}

void SessionCardActions::togglePin(SettingsBackend& defaults) {
    PanelPinsStore::toggle(pinKey_, PanelPinsStore::sessionsKey, defaults);
    arrangement_->setPanelPins(PanelPins{PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults),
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
