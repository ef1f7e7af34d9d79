#include "Vidav/CardControls/SessionCardClick.h"

#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"

namespace vidav {

SessionCardClick::SessionCardClick(PanelCardReads& reads, PanelCardActions& actions, PanelJumps& jumps,
                                   std::string sessionId, JumpAndCheck jumpAndCheck,
                                   std::function<void()> cancelCheck)
    : reads_(reads), actions_(actions), jumps_(jumps), sessionId_(std::move(sessionId)),
      jumpAndCheck_(std::move(jumpAndCheck)), cancelCheck_(std::move(cancelCheck)) {}

SessionCardClick::~SessionCardClick() {
    if (cancelCheck_)
        cancelCheck_();
}

CardClick::Step SessionCardClick::click(bool groupDragActive, bool cardDropLatchRaised) {
    const auto found = reads_.cards().find(sessionId_);
    if (found == reads_.cards().end())
        return CardClick::Step::ignore;
    // The check keeps the card as it was at the click.
    const SessionSnapshot session = found->second;
    const auto step = CardClick::plan({.groupDragActive = groupDragActive,
                                       .cardDropLatchRaised = cardDropLatchRaised,
                                       .exitSealed = session.exitSealed,
                                       .isTombstone = session.isTombstone,
                                       .holdsUnseenFailure = session.holdsUnseenFailure(),
                                       .canJumpFromListCard = jumps_.canJumpFromNativeListCard(sessionId_)});
    switch (step) {
    case CardClick::Step::ignore:
        break;
    case CardClick::Step::withdraw:
        actions_.removeSession(sessionId_, StatusRemovalReason::cardWithdrawn);
        break;
    case CardClick::Step::acknowledgeOnly:
        actions_.acknowledgeCardClick(sessionId_);
        break;
    case CardClick::Step::acknowledgeAndJump:
        actions_.acknowledgeCardClick(sessionId_);
        if (jumpAndCheck_)
            jumpAndCheck_(session, sessionId_);
        break;
    }
    return step;
}

} // namespace vidav
