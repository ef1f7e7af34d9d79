// What a read of the chat app's store needs of the chat cards: the tables it keys conversations by, each
// conversation landed on its card, the store asks a report no longer holds released (or every one, with the
// integration off), and the store side's log. The chat card channel provides it.
#pragma once

#include "Vidav/Claudechat/ClaudechatCardTables.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class StoreReadChats : public virtual PortProvider {
public:
    virtual ~StoreReadChats() = default;
    virtual ClaudechatCardTables& tables() = 0;
    /// Lands one conversation of a store read on its card; `readStartedAt` is when the read began.
    virtual void applyState(const ClaudechatDerivedState& state, const std::string& cardId,
                            const DecodedConversation& conversation,
                            std::optional<TimePoint> readStartedAt) = 0;
    /// Resolves the store asks whose conversation the report no longer shows asking that kind.
    virtual void
    releaseStoreAsksNoLongerHeld(const std::optional<std::map<std::string, PromptKind>>& askingConversations,
                                 const std::set<std::string>& liveIds) = 0;
    /// Resolves every store ask of every chat card.
    virtual void resolveEveryStoreAsk() = 0;
    virtual void storeDiagnostics(std::string_view line) const = 0;
};

} // namespace vidav
