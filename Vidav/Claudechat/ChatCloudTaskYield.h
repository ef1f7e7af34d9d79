// Whether a desktop chat gives way to a Virare cloud task, as the chat window channel asks it: a window
// report does not revive a chat whose work a cloud task's card shows. The chats' retirement answers it.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class ChatCloudTaskYield : public virtual PortProvider {
public:
    virtual ~ChatCloudTaskYield() = default;
    /// The chat is cloud-task work, or links a cloud task whose card exists.
    virtual bool chatYieldsToCloudTask(const std::string& conversationId) const = 0;
};

} // namespace vidav
