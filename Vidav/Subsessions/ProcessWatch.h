// The watch of a card's agent process, as the subagent rows ask for it when a row becomes a card of its own.
// Process tracking answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class ProcessWatch : public virtual PortProvider {
public:
    virtual ~ProcessWatch() = default;
    /// Makes sure the card's agent process is watched, when it has one.
    virtual void tryMonitorSession(const std::string& sessionId) = 0;
};

} // namespace vidav
