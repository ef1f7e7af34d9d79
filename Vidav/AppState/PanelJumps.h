// The state's bookkeeping of jumps to a card's terminal: whether a card can be jumped to, each jump's
// generation, the outcomes recorded as the cards' failures, and the failure banners the user closed.
#pragma once

#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Jump/JumpOutcome.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace vidav {

/// Main thread only, like the state behind it.
class PanelJumps {
public:
    virtual bool canJumpFromNativeListCard(const std::string& sessionId) const = 0;
    /// A jump begins: the generation goes up by one. Returns the new generation.
    virtual std::uint64_t beginJump() = 0;
    virtual std::uint64_t jumpGeneration() const = 0;
    virtual const std::map<std::string, JumpFailure>& jumpFailures() const = 0;
    /// Sets the card's failure from the outcome (a failure) or clears it (anything else).
    virtual void recordJumpOutcome(const JumpOutcome& outcome, const std::string& sessionId,
                                   bool wasRetry) = 0;
    /// The close control of the card's failure banner.
    virtual void dismissJumpFailure(const std::string& sessionId) = 0;
    /// The cards whose jump failure banner the user closed since the last jump began.
    virtual const std::set<std::string>& dismissedJumpFailureSessionIDs() const = 0;
    /// Ends when the state does: work posted for later holds this to tell whether the state is still there.
    virtual std::weak_ptr<bool> lifetime() const = 0;

protected:
    PanelJumps() = default;
    PanelJumps(const PanelJumps&) = delete;
    PanelJumps& operator=(const PanelJumps&) = delete;
    ~PanelJumps() = default;
};

} // namespace vidav
