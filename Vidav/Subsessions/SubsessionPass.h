// One agent's subsession pass, run after a merge of found sessions or a restore changed the cards: the mode
// "pluginSessionMode" names applied to the known cards, and whatever else that agent's rows must catch up on.
// Each agent's subsession channel answers; the passes run one after another, each whatever the others
// answered.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class SubsessionPass : public virtual PortProvider {
public:
    virtual ~SubsessionPass() = default;
    /// True when the pass changed a card.
    virtual bool runSubsessionPass() = 0;
};

} // namespace vidav
