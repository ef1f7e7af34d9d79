// A click on a session card (or its "jump_to_terminal" action): withdraws an exit-sealed card, acknowledges
// what the card showed, and jumps to the session's terminal through `jumpAndCheck`, which also checks that
// the jump landed when the user asked for that. One per shown card.
#pragma once

#include "Vidav/Card/CardClick.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <functional>
#include <string>

namespace vidav {

class PanelCardActions;
class PanelCardReads;
class PanelJumps;

class SessionCardClick {
public:
    /// Jumps with a copy of the card and starts the check after it; a new call replaces a running check.
    using JumpAndCheck = std::function<void(const SessionSnapshot& session, const std::string& sessionId)>;

    SessionCardClick(PanelCardReads& reads, PanelCardActions& actions, PanelJumps& jumps,
                     std::string sessionId, JumpAndCheck jumpAndCheck, std::function<void()> cancelCheck);
    /// The card goes away: a running check neither collapses, sounds nor shakes.
    ~SessionCardClick();

    /// `groupDragActive` and `cardDropLatchRaised` are the list's: a click then does nothing. Returns the
    /// step the click took.
    CardClick::Step click(bool groupDragActive, bool cardDropLatchRaised);

private:
    PanelCardReads& reads_;
    PanelCardActions& actions_;
    PanelJumps& jumps_;
    std::string sessionId_;
    JumpAndCheck jumpAndCheck_;
    std::function<void()> cancelCheck_;
};

} // namespace vidav
