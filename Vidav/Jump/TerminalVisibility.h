// Which window is in front, as the decision to open the zidize by itself needs it. This base knows of no
// window: no terminal is frontmost and no application is in front. The application asks the desktop through
// DesktopTerminalVisibility.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>

namespace vidav {

class TerminalVisibility {
public:
    virtual ~TerminalVisibility() = default;

    /// The card's own terminal is the frontmost window.
    virtual bool isTerminalFrontmostForSession(const SessionSnapshot& card) {
        (void)card;
        return false;
    }
    /// The card's terminal tab is visible on screen. Called off the main thread with a copy of the card.
    virtual bool isSessionTabVisible(const SessionSnapshot& card) {
        (void)card;
        return false;
    }
    /// The application a jump to the card would raise is already frontmost. Called off the main thread
    /// after `isSessionTabVisible` said no.
    virtual bool isJumpDestinationFrontmostForSession(const SessionSnapshot& card) {
        (void)card;
        return false;
    }
    /// The frontmost application's identifier; absent when none is known.
    virtual std::optional<std::string> frontmostApplicationId() { return std::nullopt; }
};

} // namespace vidav
