// How the desktop chat app's chat cards end. They have no process and no hook that could end them, so the
// rules live here: cards whose conversation went quiet for the desktop window are retired, cards whose
// conversation left the store read are withdrawn, cards whose chat is the work of a Virare cloud task give
// way to that task's card. A card the user holds on to (waiting, dismissed, parked, done, archived or just
// brought back from the archive) is never withdrawn: a running one only stops showing work. The channel holds
// nothing of its own; it changes cards only through the card store. Main thread.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/Claudechat/ChatCloudTaskYield.h"
#include "Vidav/Claudechat/ChatRetirements.h"
#include "Vidav/Claudechat/ClaudechatWindowCards.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace vidav {

class AppCardSignals;
class CloudAttachedChats;

class ClaudechatRetirement : public ChatCloudTaskYield, public ChatRetirements {
public:
    struct Links {
        Port<AppCardSignals> appCards;
        /// The chat cards' tables and asks.
        Port<ClaudechatWindowCards> chats;
        /// The chats attached to cloud tasks; none attaches nothing.
        Port<const CloudAttachedChats> cloudTasks;
    };

    ClaudechatRetirement(CardStore& store, Links links);
    ClaudechatRetirement(const ClaudechatRetirement&) = delete;
    ClaudechatRetirement& operator=(const ClaudechatRetirement&) = delete;

    /// Spared by every withdrawal: the card waits, its needs-you state was dismissed, it is parked, done or
    /// archived, or it came back from the archive less than the desktop window ago.
    bool isProtected(const std::string& cardId, const SessionSnapshot& card, TimePoint now) const;

    /// Retires the chat cards whose conversation has been quiet for the desktop window or longer.
    void withdrawAged(TimePoint now) override;
    /// Withdraws the stale cards but `keeping`, then ends the observation of the spared ones still working.
    void retire(const std::set<std::string>& keeping, TimePoint now) override;
    /// Removes the unprotected chat cards but `keeping` and prunes the chat tables to the cards left.
    void withdrawStale(const std::set<std::string>& keeping, TimePoint now) override;
    /// Chat cards whose chat yields to a cloud task's card: removed, or quieted when parked or done.
    void yieldToCloudTasks() override;

    bool chatYieldsToCloudTask(const std::string& conversationId) const override;
    /// A cloud-task card exists with this chat attached.
    bool chatIsCloudTaskWork(const std::string& conversationId) const override;

private:
    CardStore& store_;
    Links links_;
    CardIndex::Kind chatCards_;
};

} // namespace vidav
