// What the app-server watcher hands on to the desktop app's threads: each message the app-server sends on its
// own and the inventory timer's ticks. The thread channel takes them.
#pragma once

#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Support/Port.h"

namespace vidav {

class AppServerTraffic : public virtual PortProvider {
public:
    virtual ~AppServerTraffic() = default;
    /// One message the app-server sent on its own.
    virtual void receive(const CodexJSONRPCMessage& message) = 0;
    /// A tick of the timer while connected: one inventory poll may start.
    virtual void runInventoryPoll() = 0;
    /// The timer stopped: replies still out must change nothing.
    virtual void dropInventoryPoll() = 0;
};

} // namespace vidav
