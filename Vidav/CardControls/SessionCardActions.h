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
class PanelCardActions;
class PanelCardReads;
class PanelJumps;
class PanelPromptAnswers;

/// The keys of the permission request a card shows inline. They answer that request by its own prompt id and
/// nothing else, so the prompt answers are all they reach: the inline block holds these alone.
class InlinePermissionKeys {
public:
    InlinePermissionKeys(PanelPromptAnswers& prompts, std::optional<std::string> promptId);

    const std::optional<std::string>& promptId() const { return promptId_; }

    /// Nothing without a request: an empty prompt id would answer the head of the queue, which may be
    /// another card's.
    void allowOnce();
    void allowAlways();
    void deny();

private:
    // A pointer, so that the card's controls can be rebuilt in place.
    PanelPromptAnswers* prompts_;
    std::optional<std::string> promptId_;
};

class SessionCardActions {
public:
    /// The controls reach every role of the state: the card read (the priority toggle asks whether it is
    /// parked), its inline request's answers, its actions, its pin (the arrangement) and its jump-failure
    /// line.
    struct Roles {
        PanelCardReads& reads;
        PanelPromptAnswers& prompts;
        PanelCardActions& actions;
        PanelArrangement& arrangement;
        PanelJumps& jumpRecords;
    };

    /// `inlinePromptId` is the permission request the card shows at the time it is built, if any.
    SessionCardActions(Roles roles, std::string sessionId, std::string pinKey,
                       std::optional<std::string> inlinePromptId = std::nullopt);

    const std::string& sessionId() const { return sessionId_; }
    const std::string& pinKey() const { return pinKey_; }
    const std::optional<std::string>& inlinePromptId() const { return inlineKeys_.promptId(); }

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
    // Pointers, so that a card's controls rebuilt after a change of the state replace these in place.
    PanelCardReads* reads_;
    PanelCardActions* actions_;
    PanelArrangement* arrangement_;
    PanelJumps* jumpRecords_;
    std::string sessionId_;
    std::string pinKey_;
    InlinePermissionKeys inlineKeys_;
};

} // namespace vidav
