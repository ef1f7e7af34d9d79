// What the chat cards ask when a desktop app's turn ends on a card that was resting: its settle check starts
// again, as a terminal card's does when it finishes working. The attention observers keep the checks; they
// are built after the chat cards, which take them once built.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class SettleGraces : public virtual PortProvider {
public:
    /// Starts or restarts the card's settle check.
    virtual void armSettleGrace(const std::string& sessionId) = 0;

protected:
    ~SettleGraces() = default;
};

} // namespace vidav
