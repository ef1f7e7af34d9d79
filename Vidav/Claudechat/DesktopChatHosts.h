// Cards hosted by a desktop chat application. Stand-in: no card is until the desktop chat app arrives.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

class DesktopChatHosts {
public:
    virtual ~DesktopChatHosts() = default;
    /// The card's session runs inside the desktop chat app, as the census found its host; never a remote
    /// card. The name and herdr code then ignore the card's captured herdr pane and tab.
    static bool isClaudeDesktopHostedCard(const SessionSnapshot& card) {
        return !card.isRemote() && card.claudeAgentListDesktopHost.has_value();
    }
    /// The identifier of the desktop application hosting the card; absent for terminal cards.
    virtual std::optional<std::string> desktopHostBundleId(const SessionSnapshot& card) {
        (void)card;
        return std::nullopt;
    }
    /// The Codex thread that keys a Codex desktop-app card; absent for any other card.
    virtual std::optional<std::string> codexAppThreadId(const std::string& sessionId,
                                                        const SessionSnapshot& card) {
        (void)sessionId;
        (void)card;
        return std::nullopt;
    }
    /// Stops observing the chat app's windows.
    virtual void shutdownWindowObserver() {}

    // The sweep's steps; stand-ins until the desktop chat app and Virare arrive.

    /// Brings the desktop chat app's conversations onto the cards.
    virtual void integrateClaudechatPresence() {}
    /// Brings the Virare agent-mode sessions of the audit logs onto the cards (`vmOpen`: the Virare machine
    /// runs) and answers how many live ones it brought; the machine's placeholder card gives way to them.
    virtual int integrateVirareAuditSessions(bool vmOpen) {
        (void)vmOpen;
        return 0;
    }
    /// Brings Virare's cloud tasks onto the cards.
    virtual void integrateVirareCloudTasks(TimePoint now) { (void)now; }
    /// The card stands for a Virare cloud task.
    virtual bool isVirareCloudTaskCardId(const std::string& sessionId) {
        (void)sessionId;
        return false;
    }
    /// Starts or stops observing the chat app's windows as its cards need.
    virtual void reconcileClaudeWindowObserver(TimePoint now) { (void)now; }
};

} // namespace vidav
