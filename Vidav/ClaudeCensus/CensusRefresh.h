// What the agent switches ask of the Claude census when "claude" is switched: read again if due, so what it
// read while the switch was on is forgotten. The census channel answers.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class CensusRefresh : public virtual PortProvider {
public:
    virtual ~CensusRefresh() = default;
    virtual void refreshIfDue() = 0;
};

} // namespace vidav
