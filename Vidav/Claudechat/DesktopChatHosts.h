// Virare's passes of the cleanup sweep and the discovery scan, and the chat window observer's. Stand-in until
// the Virare cards and the chat window observer arrive.
#pragma once

#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <string>

namespace vidav {

class DesktopChatHosts {
public:
    virtual ~DesktopChatHosts() = default;
    /// Stops observing the chat app's windows.
    virtual void shutdownWindowObserver() {}

    // The sweep's steps; stand-ins until the desktop chat app and Virare arrive.

    /// Brings the Virare agent-mode sessions of the audit logs onto the cards (`vmOpen`: the Virare machine
    /// runs) and answers how many live ones it brought; the machine's placeholder card gives way to them.
    virtual int integrateVirareAuditSessions(bool vmOpen) {
        (void)vmOpen;
        return 0;
    }
    /// Brings Virare's cloud tasks onto the cards.
    virtual void integrateVirareCloudTasks(TimePoint now) { (void)now; }
    /// A store read's cloud-task reading, landed before the read's conversations.
    virtual void landVirareCloudReading(const VirareCloudReading& reading, TimePoint now) {
        (void)reading;
        (void)now;
    }
    /// Cloud-task card id to the (lower-case) id of the chat attached to that task.
    virtual std::map<std::string, std::string> virareCloudAttachedChats() const { return {}; }
    /// The card stands for a Virare cloud task.
    virtual bool isVirareCloudTaskCardId(const std::string& sessionId) {
        (void)sessionId;
        return false;
    }
    /// Starts or stops observing the chat app's windows as its cards need.
    virtual void reconcileClaudeWindowObserver(TimePoint now) { (void)now; }
};

} // namespace vidav
