// What the Cursor subagent channel asks after a pass that folded a card: the other agents' rows catch up with
// their parents' records. The Codex subagent channel answers.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class ParentRowSync : public virtual PortProvider {
public:
    virtual ~ParentRowSync() = default;
    /// True when a card changed.
    virtual bool syncRowsFromParentRollouts() = 0;
};

} // namespace vidav
