// What the chat and Virare cards need of the app cards' side: their turn ends and asks are the app cards'
// signals (a completion, the panel opening by itself), and a card brought back from the archive is not
// withdrawn or retired again while its grace holds. The app card channel provides it.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <string>

namespace vidav {

class AppCardSignals : public virtual PortProvider {
public:
    /// Tells whether a card's terminal is the frontmost window.
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;

    virtual ~AppCardSignals() = default;
    virtual void noteTurnEnded(const std::string& sessionId, AgentActivity before) = 0;
    virtual void autoOpenForAsk(const std::string& sessionId, PromptKind kind,
                                const FrontmostTest& isTerminalFrontmost) = 0;
    /// Fewer than `window` have passed since the card was last brought back.
    virtual bool restoreGraceHolds(const std::string& sessionId, TimePoint now, Duration window) const = 0;
};

} // namespace vidav
