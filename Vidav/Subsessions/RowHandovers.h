// What goes with a card the subagent rows withdraw or fold into its parent: its held asks, its unseen
// failure, and the focus when a row becomes a card of its own. The state answers; the asks, the failures
// and the focus are its own.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <optional>
#include <string>

namespace vidav {

class RowHandovers : public virtual PortProvider {
public:
    virtual ~RowHandovers() = default;
    /// Moves the held asks of card `from` onto card `to` before `from` goes; the asks keep their queue
    /// places, prompt ids and waiting connections. All or nothing: false, with nothing changed, when any ask
    /// cannot move (no destination, a fold into itself, a remote session's ask, a Codex question). True when
    /// `from` holds no asks or all of them moved.
    [[nodiscard]] virtual bool carryHeldAsksBeforeWithdrawal(const std::string& from,
                                                             const std::optional<std::string>& to,
                                                             const std::optional<std::string>& agentId) = 0;
    /// Gives card `to` the unseen failure of card `from`; `from` keeps it.
    virtual void transferUnseenFailure(const std::string& from, const std::string& to) = 0;
    /// Marks the card's failure seen, so that none stays pinned on a card about to go.
    virtual void acknowledgeFailureBeforeHiding(const std::string& sessionId) = 0;
    /// Makes the card the focused one.
    virtual void setActiveSessionId(std::optional<std::string> sessionId) = 0;
};

} // namespace vidav
