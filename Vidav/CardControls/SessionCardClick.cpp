#include "Vidav/CardControls/SessionCardClick.h"

#include "Vidav/AppState/PanelState.h"

namespace vidav {

SessionCardClick::SessionCardClick(PanelState& state, std::string sessionId, JumpAndCheck jumpAndCheck,
                                   std::function<void()> cancelCheck)
    : state_(state), sessionId_(std::move(sessionId)), jumpAndCheck_(std::move(jumpAndCheck)),
      cancelCheck_(std::move(cancelCheck)) {}

SessionCardClick::~SessionCardClick() {
    if (cancelCheck_)
        cancelCheck_();
}

CardClick::Step SessionCardClick::click(bool groupDragActive, bool cardDropLatchRaised) {
    const auto found = state_.cards().find(sessionId_);
    if (found == state_.cards().end())
        return CardClick::Step::ignore;
    // The check keeps the card as it was at the click.
    const SessionSnapshot session = found->second;
    const auto step = CardClick::plan({.groupDragActive = groupDragActive,
                                       .cardDropLatchRaised = cardDropLatchRaised,
                                       .exitSealed = session.exitSealed,
                                       .isTombstone = session.isTombstone,
                                       .holdsUnseenFailure = session.holdsUnseenFailure(),
                                       .canJumpFromListCard = state_.canJumpFromNativeListCard(sessionId_)});
    switch (step) {
    case CardClick::Step::ignore:
        break;
    case CardClick::Step::withdraw:
        state_.removeSession(sessionId_, StatusRemovalReason::cardWithdrawn);
        break;
    case CardClick::Step::acknowledgeOnly:
        state_.acknowledgeCardClick(sessionId_);
        break;
    case CardClick::Step::acknowledgeAndJump:
        state_.acknowledgeCardClick(sessionId_);
        if (jumpAndCheck_)
            jumpAndCheck_(session, sessionId_);
        break;
    }
    return step;
}

} // namespace vidav
