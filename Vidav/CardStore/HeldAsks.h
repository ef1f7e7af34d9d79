// What a channel asks of the two ask queues (permissions and questions) before it folds, separates or sweeps
// a card: a card whose ask still waits keeps it. The state answers; the queues are its own.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class HeldAsks : public virtual PortProvider {
public:
    virtual ~HeldAsks() = default;
    /// Any request in either queue belongs to the session.
    virtual bool holdsHeldAsks(const std::string& sessionId) const = 0;
    /// Either queue holds a request rewritten onto a parent card for the child `asker`.
    virtual bool holdsFoldedAsk(const std::string& asker) const = 0;
};

} // namespace vidav
