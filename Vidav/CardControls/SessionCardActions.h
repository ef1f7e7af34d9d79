// What each of a session card's controls, menu callbacks and accessibility actions calls, with the card's own
// ids: its session id, its pin key and the prompt id of the permission request it shows inline. An action
// never reads another card, and the inline keys never fall back to the head of the queue.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionRestPhase.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class PanelArrangement;
class PanelState;

class SessionCardActions {
public:
    /// The controls reach every role of the state: the card, its inline request, its actions, its pin and
    /// its jump-failure line. `inlinePromptId` is the permission request the card shows at the time it is
    /// built, if any.
    SessionCardActions(PanelState& appState, std::string sessionId, std::string pinKey,
                       std::optional<std::string> inlinePromptId = std::nullopt);

    const std::string& sessionId() const { return sessionId_; }
    const std::string& pinKey() const { return pinKey_; }
    const std::optional<std::string>& inlinePromptId() const { return inlinePromptId_; }

    /// The inline permission keys; nothing without an inline request.
    void allowOnce();
    void allowAlways();
    void deny();
    /// The dismiss control of the card's jump-failure line.
    void dismissJumpFailure();
    /// The dismiss button and the menu's `onDismissNeedsYou`.
    void dismissNeedsYou();
    /// The menu's `onPark`, `onUnpark` and `onMove`.
    void park();
    void unpark();
    void moveRest(SessionRestPhase phase);
    /// The priority toggle and its two accessibility actions: park while not parked, else unpark.
    void togglePriority();
    /// The archive button, the menu's `onArchive` and its accessibility action: archives the card and offers
    /// to undo it.
    void archive();
    /// The pin button and the "menu_pin" / "menu_unpin" actions: toggles the card's key in the stored
    /// pinned sessions, then hands both stored lists to the state together.
    void togglePin(SettingsBackend& defaults);
    /// Runs the accessibility action of that name (its localisation key); false for a name the card does not
    /// carry. The jump action belongs to the card's own click handler.
    bool performAccessibilityAction(std::string_view name, SettingsBackend& defaults);

    /// After a confirmed jump: collapses the zidize, but only from the session list or a completion card;
    /// an approval or question card that is up stays. True when it collapsed.
    static bool collapseAfterJump(PanelArrangement& arrangement);

private:
    PanelState* appState_;
    std::string sessionId_;
    std::string pinKey_;
    std::optional<std::string> inlinePromptId_;
};

} // namespace vidav
