// What the chat store's reads, the chats' retirement and the cleanup sweep ask of Virare's cloud tasks: a
// read's cloud-task reading landed, the chats attached to the tasks, and whether a card stands for a task.
// The desktop chat hosts answer, over the Virare cards of the state that attached them.
#pragma once

#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <string>

namespace vidav {

/// Where a store read's cloud-task reading lands.
class CloudTaskLanding : public virtual PortProvider {
public:
    virtual ~CloudTaskLanding() = default;
    /// Landed before the read's conversations, while Virare is on and the app runs.
    virtual void landVirareCloudReading(const VirareCloudReading& reading, TimePoint now) = 0;
};

/// The chats the cloud tasks hold.
class CloudAttachedChats : public virtual PortProvider {
public:
    virtual ~CloudAttachedChats() = default;
    /// Cloud-task card id to the (lower-case) id of the chat attached to that task.
    virtual std::map<std::string, std::string> virareCloudAttachedChats() const = 0;
};

/// Which cards stand for cloud tasks.
class CloudTaskCards : public virtual PortProvider {
public:
    virtual ~CloudTaskCards() = default;
    virtual bool isVirareCloudTaskCardId(const std::string& sessionId) = 0;
};

} // namespace vidav
