// The desktop chat app's cards as one area: the chat cards, the Virare cards, the chats' retirement, the
// store's read cycle and the chat window's reports. They reach each other through the ports in this folder
// and are linked here; what the area needs of the rest of the application comes in its `Links`. The desktop
// chat hosts act on the area's Virare cards and window channel while the area lives. Main thread.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/Claudechat/ClaudechatCardChannel.h"
#include "Vidav/Claudechat/ClaudechatReadCycle.h"
#include "Vidav/Claudechat/ClaudechatRetirement.h"
#include "Vidav/Claudechat/ClaudechatWindowChannel.h"
#include "Vidav/Claudechat/VirareCardChannel.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class AppCardSignals;
class DesktopChatHosts;
class DismissedConversations;
class FoundSessionMerge;
class StatusEngine;
class VirareAuditProbe;
class VirareAskSound;

class ClaudechatArea {
public:
    struct Links : ChannelBasics {
        const StatusEngine* engine = nullptr;
        Port<AppCardSignals> appCards;
        /// The discovery merge, which makes the cards of found sessions.
        Port<FoundSessionMerge> finds;
        /// Runs a chat ask's side effect (its sound, its auto-open) for the card.
        std::function<void(const SideEffect&, const std::string&)> executeEffect;
        /// The Virare ask chime.
        Port<VirareAskSound> virareAsk;
        /// Whether a source's integration is on ("claudechat", "virare").
        Port<const AgentSwitches> switches;
        std::function<bool()> desktopAppRunning;
        /// The cloud tasks' landing and attachments; they act on the area's cards while it lives.
        DesktopChatHosts* hosts = nullptr;
        /// The conversations the user removed from the archive.
        Port<DismissedConversations> dismissed;
        /// The chat app's store; none reads the one in its support folder.
        std::optional<ClaudechatReadCycle::Store> store;
        std::shared_ptr<const VirareAuditProbe> virareAudit;
        /// The chat window's accessibility; an ownership memo left out keeps it in the settings.
        ClaudechatWindowChannel::Access window;
    };

    ClaudechatArea(CardStore& cards, Links links);
    ~ClaudechatArea();
    ClaudechatArea(const ClaudechatArea&) = delete;
    ClaudechatArea& operator=(const ClaudechatArea&) = delete;

    ClaudechatCardChannel& chats() { return *chats_; }
    VirareCardChannel& virare() { return *virare_; }
    ClaudechatRetirement& retirement() { return *retirement_; }
    ClaudechatReadCycle& readCycle() { return *readCycle_; }
    ClaudechatWindowChannel& window() { return *window_; }

private:
    DesktopChatHosts* hosts_;
    // Declared in the order they end: the window's reports first, the chat cards last.
    std::unique_ptr<ClaudechatCardChannel> chats_;
    std::unique_ptr<VirareCardChannel> virare_;
    std::unique_ptr<ClaudechatRetirement> retirement_;
    std::unique_ptr<ClaudechatReadCycle> readCycle_;
    std::unique_ptr<ClaudechatWindowChannel> window_;
};

} // namespace vidav
