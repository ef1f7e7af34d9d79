// The desktop-chat conversations the user removed from the archive, as the chat store's reads ask for them:
// a read does not bring back a removed conversation until it shows newer activity. The archive channel keeps
// them; the port lives here, beside it, because the chat side stands on this folder.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <map>
#include <string>

namespace vidav {

class DismissedConversations : public virtual PortProvider {
public:
    virtual ~DismissedConversations() = default;
    /// The removed conversations (card id without "claudechat:") with their last activity then.
    virtual const std::map<std::string, TimePoint>& dismissedConversations() const = 0;
    /// Keeps the removed conversations whose id passes: the others may come back.
    virtual void keepDismissedConversations(const std::function<bool(const std::string&)>& keep) = 0;
};

} // namespace vidav
