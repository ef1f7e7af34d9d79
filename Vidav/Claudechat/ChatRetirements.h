// What a read of the chat app's store asks of the chats' retirement after it landed: the cards withdrawn
// that the read no longer shows or that aged, the chats that give way to a cloud task, and whether a chat is
// a cloud task's work. The retirement provides it.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <set>
#include <string>

namespace vidav {

class ChatRetirements : public virtual PortProvider {
public:
    virtual ~ChatRetirements() = default;
    /// Withdraws the stale cards but `keeping`, then ends the observation of the spared ones still working.
    virtual void retire(const std::set<std::string>& keeping, TimePoint now) = 0;
    /// Retires the chat cards whose conversation has been quiet for the desktop window or longer.
    virtual void withdrawAged(TimePoint now) = 0;
    /// Removes the unprotected chat cards but `keeping` and prunes the chat tables to the cards left.
    virtual void withdrawStale(const std::set<std::string>& keeping, TimePoint now) = 0;
    /// Chat cards whose chat yields to a cloud task's card: removed, or quieted when parked or done.
    virtual void yieldToCloudTasks() = 0;
    /// A cloud-task card exists with this chat attached.
    virtual bool chatIsCloudTaskWork(const std::string& conversationId) const = 0;
};

} // namespace vidav
