// Virare's passes of the cleanup sweep, the discovery scan and the chat store's landing, and the chat window
// observer's. The passes run on the Virare cards and the chat window channel of the state that attached
// them; a test replaces a single pass to watch the order of the steps.
#pragma once

#include "Vidav/Claudechat/ClaudechatWindowChannel.h"
#include "Vidav/Claudechat/VirareCardChannel.h"
#include "Vidav/Claudechat/VirareCloudPorts.h"
#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <string>

namespace vidav {

class DesktopChatHosts : public CloudTaskLanding, public CloudAttachedChats, public CloudTaskCards {
public:
    /// Stops observing the chat app's windows.
    virtual void shutdownWindowObserver() {
        if (window_)
            window_->shutdownObserver();
    }

    /// The Virare cards the passes act on; none after the state is gone.
    void attachVirareCards(VirareCardChannel* cards) { virare_ = cards; }
    /// The chat window channel the observer's passes act on; none after the state is gone.
    void attachWindowChannel(ClaudechatWindowChannel* window) { window_ = window; }

    /// Brings the Virare agent-mode sessions of the audit logs onto the cards (`vmOpen`: the Virare machine
    /// runs) and answers how many Virare cards but the machine's are live or not archived; the machine's
    /// placeholder card gives way to them.
    virtual int integrateVirareAuditSessions(bool vmOpen) {
        return virare_ ? virare_->integrateAuditSessions(vmOpen) : 0;
    }
    /// Brings Virare's cloud tasks onto the cards.
    virtual void integrateVirareCloudTasks(TimePoint now) {
        if (virare_)
            virare_->integrateCloudTasks(now);
    }
    /// A store read's cloud-task reading, landed before the read's conversations: its summary line, and a
    /// list (not a silent reading) replaces the tasks, which are landed at once.
    void landVirareCloudReading(const VirareCloudReading& reading, TimePoint now) override {
        if (!virare_)
            return;
        virare_->noteCloudSummary(reading);
        if (reading.isSilent())
            return;
        virare_->setCloudTasks(reading.list->tasks);
        virare_->integrateCloudTasks(now);
    }
    /// Cloud-task card id to the (lower-case) id of the chat attached to that task.
    std::map<std::string, std::string> virareCloudAttachedChats() const override {
        return virare_ ? virare_->cloudAttachedChats() : std::map<std::string, std::string>{};
    }
    /// The card stands for a Virare cloud task.
    bool isVirareCloudTaskCardId(const std::string& sessionId) override {
        return VirareCloudTask::isCardId(sessionId);
    }
    /// Starts or stops observing the chat app's windows as its cards need.
    virtual void reconcileClaudeWindowObserver(TimePoint now) {
        if (window_)
            window_->reconcileObserver(now);
    }

private:
    VirareCardChannel* virare_ = nullptr;
    ClaudechatWindowChannel* window_ = nullptr;
};

} // namespace vidav
