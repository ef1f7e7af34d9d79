// What the chat window's reports and the chats' retirement need of the chat cards: the tables both sides
// share, the cards' asks (the store's and the window's own) and their activity. The chat card channel
// provides it.
#pragma once

#include "Vidav/Claudechat/ClaudechatCardTables.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav {

class ClaudechatWindowCards : public virtual PortProvider {
public:
    virtual ~ClaudechatWindowCards() = default;
    virtual ClaudechatCardTables& tables() = 0;
    /// Opens the store ask of `kind` on a chat card whose needs-you state was not dismissed.
    virtual void openStoreAsk(const std::string& cardId, PromptKind kind, TimePoint now,
                              bool watchedArriving) = 0;
    /// Resolves the card's store asks but `keeping`'s; whether any was resolved.
    virtual bool resolveStoreAsks(const std::string& cardId, std::optional<PromptKind> keeping) = 0;
    /// Opens the window ask on a chat card whose needs-you state was not dismissed.
    virtual void openWindowAsk(const std::string& cardId, TimePoint now, bool watchedArriving) = 0;
    /// Clears the window ask; false when the card holds none.
    virtual bool clearWindowAsk(const std::string& cardId) = 0;
    /// Moves the card through the turn the activity says and stores it.
    virtual void landActivity(const std::optional<ClaudechatActivity>& activity, const std::string& cardId,
                              bool endsUnobservedTurn) = 0;
    /// The card's conversation has recorded cloud links.
    virtual bool cardIsFused(const std::string& cardId) const = 0;
};

} // namespace vidav
