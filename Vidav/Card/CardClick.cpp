#include "Vidav/Card/CardClick.h"

namespace vidav {

CardClick::Step CardClick::plan(const Input& input) {
    if (input.groupDragActive || input.cardDropLatchRaised)
        return Step::ignore;
    if (input.exitSealed)
        return Step::withdraw;
    // A failure tombstone's click only says the failure was seen.
    if (input.isTombstone && input.holdsUnseenFailure)
        return Step::acknowledgeOnly;
    return input.canJumpFromListCard ? Step::acknowledgeAndJump : Step::acknowledgeOnly;
}

} // namespace vidav
