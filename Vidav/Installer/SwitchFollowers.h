// Who follows every change of an agent's switch, on or off: the store watcher, which takes its folders
// afresh. Session discovery answers.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class SwitchFollowers : public virtual PortProvider {
public:
    virtual ~SwitchFollowers() = default;
    virtual void refreshProjectsWatcherRoots() = 0;
};

} // namespace vidav
