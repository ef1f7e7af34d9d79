// What a click on a session card does before any jump: nothing during a group drag or right after a card
// drop, withdraw an exit-sealed card, acknowledge what the card showed, and whether a jump may follow.
#pragma once

namespace vidav {

struct CardClick {
    struct Input {
        bool groupDragActive = false;
        bool cardDropLatchRaised = false; ///< a card drop ended in this same turn of the main loop
        bool exitSealed = false;
        bool isTombstone = false;
        bool holdsUnseenFailure = false;
        bool canJumpFromListCard = true;
    };

    enum class Step {
        ignore,          ///< nothing at all
        withdraw,        ///< the card is removed as withdrawn
        acknowledgeOnly, ///< the click acknowledges and stops
        acknowledgeAndJump,
    };

    [[nodiscard]] static Step plan(const Input& input);
};

} // namespace vidav
