// What the chat and Virare cards hand on when they find a session of their own: it becomes a card the way
// every found session does. The merge of found sessions answers.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Support/Port.h"

#include <vector>

namespace vidav {

class FoundSessionMerge : public virtual PortProvider {
public:
    virtual ~FoundSessionMerge() = default;
    /// Makes or fills the cards of found sessions with every default a find gets.
    virtual void integrate(std::vector<DiscoveredSession> batch) = 0;
};

} // namespace vidav
