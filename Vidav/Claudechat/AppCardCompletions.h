// What the app cards need of the completion queue: an app card's turn end queues its completion, and an ask
// that opens the panel drops the queued ones. The completion channel provides it.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class AppCardCompletions : public virtual PortProvider {
public:
    virtual ~AppCardCompletions() = default;
    /// Shows the card's completion (or flashes the glance indicator) as the completion style says.
    virtual void enqueueCompletion(const std::string& sessionId) = 0;
    virtual void cancelCompletionQueue() = 0;
};

} // namespace vidav
