// The desktop chat app's chat cards (source "claudechat", id "claudechat:" and the conversation id). Two
// sides drive them: the store side, which reads the app's local store, and the window side, which reads its
// chat windows. The channel owns each side's memory of the cards (the tables below), lands a store reading of
// one conversation on its card as the status engine's turn starts and ends, and opens and resolves the card's
// asks: the store ask a reading shows, and the window ask a window's permission card shows. The user answers
// in the chat app; the card only shows that it waits. Cards change only through the card store and the status
// driver. Main thread.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/ClaudechatCardTables.h"
#include "Vidav/Claudechat/ClaudechatWindowCards.h"
#include "Vidav/Claudechat/SettleGraces.h"
#include "Vidav/Claudechat/StoreReadChats.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class AppCardSignals;
class FoundSessionMerge;
class StatusEngine;
class VirareAskSound;

class ClaudechatCardChannel : public ClaudechatWindowCards, public StoreReadChats {
public:
    /// Tells whether a card's terminal is the frontmost window.
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;
    static constexpr std::string_view logCategory = "claudechat";
    /// Edits the card's shown fields on a landing, after the turn change and before the card is stored.
    using DisplayStep = std::function<void(SessionSnapshot&)>;

    /// The one line the store side writes about an answer the window lost.
    static constexpr std::string_view lostAnswerEndedLine =
        "claude window: the store read the end of an answer the window lost; announced once";

    struct Links : ChannelBasics {
        const StatusEngine* engine = nullptr;
        Port<AppCardSignals> appCards;
        /// The discovery merge, which makes the cards of found sessions.
        Port<FoundSessionMerge> finds;
        std::function<void(const SideEffect&, const std::string&)> executeEffect;
        // What it asks of the state's chores (in the basics): the refresh after a chat card changed, the
        // frontmost test an ask's auto-open judges by, the cards the panel hides, and the "claudechat" log.
        /// The Virare ask chime.
        Port<VirareAskSound> virareAsk;
    };

    ClaudechatCardChannel(CardStore& store, Links links);
    /// The settle checks, built after this channel; until then a turn's end arms none.
    void bind(SettleGraces& graces) { settleGraces_ = &graces; }
    ClaudechatCardChannel(const ClaudechatCardChannel&) = delete;
    ClaudechatCardChannel& operator=(const ClaudechatCardChannel&) = delete;

    const ClaudechatCardTables& tables() const { return tables_; }
    /// The window side writes its half here, as do tests.
    ClaudechatCardTables& tables() override { return tables_; }

    /// The store side's log and the window side's; both go to the "claudechat" log.
    void storeDiagnostics(std::string_view line) const override { links_.chores->log(logCategory, line); }
    void windowDiagnostics(std::string_view line) const { links_.chores->log(logCategory, line); }

    // ---- Asks ----

    /// Opens the store ask of `kind` on a chat card whose needs-you state was not dismissed; with
    /// `watchedArriving` (the card existed and did not already wait) the chime plays and the panel may open.
    void openStoreAsk(const std::string& cardId, PromptKind kind, TimePoint now,
                      bool watchedArriving) override;
    /// Resolves the card's store asks but `keeping`'s; whether any was resolved.
    bool resolveStoreAsks(const std::string& cardId, std::optional<PromptKind> keeping) override;
    /// Resolves every store ask of every chat card (the chat integration is off).
    void resolveEveryStoreAsk() override;
    /// After a report: resolves the store asks whose conversation the report no longer shows asking that
    /// kind, and ends the observation of a working card the read no longer keeps. A report that did not tell
    /// which conversations ask changes nothing.
    void
    releaseStoreAsksNoLongerHeld(const std::optional<std::map<std::string, PromptKind>>& askingConversations,
                                 const std::set<std::string>& liveIds) override;
    /// Opens the window ask (the card's legacy permission prompt) on a chat card whose needs-you state was
    /// not dismissed.
    void openWindowAsk(const std::string& cardId, TimePoint now, bool watchedArriving) override;
    /// Clears the window ask; false when the card holds none.
    bool clearWindowAsk(const std::string& cardId) override;

    // ---- Activity ----

    /// Lands one conversation of a store read on its card, making the card through the discovery merge when
    /// it is missing; `readStartedAt` is when the read began.
    void applyState(const ClaudechatDerivedState& state, const std::string& cardId,
                    const DecodedConversation& conversation, std::optional<TimePoint> readStartedAt) override;
    /// Moves the card through the turn the activity says (none: no turn change), runs `display` on it and
    /// stores it; then the completion and lost-answer follow-ups.
    void landActivity(const std::optional<ClaudechatActivity>& activity, const std::string& cardId,
                      bool endsUnobservedTurn, const DisplayStep& display);
    void landActivity(const std::optional<ClaudechatActivity>& activity, const std::string& cardId,
                      bool endsUnobservedTurn) override {
        landActivity(activity, cardId, endsUnobservedTurn, {});
    }
    /// The store's reading ends an answer whose end the window lost.
    bool storeEndsTheAnswerTheWindowLost(const ClaudechatActivity& activity,
                                         const DecodedConversation& conversation,
                                         const std::string& cardId) const;
    /// After a lost answer was ended by the store: logs it once and arms the settle grace.
    void noteLostAnswerEnded(const std::string& cardId, AgentActivity before);
    /// The conversation links a Virare cloud task.
    static bool conversationIsFused(const DecodedConversation& conversation);
    /// The card's conversation has recorded cloud links.
    bool cardIsFused(const std::string& cardId) const override;

private:
    bool holdsPrompt(const std::string& cardId, const std::string& promptId) const;
    /// A chat card that may carry an ask.
    const SessionSnapshot* askableCard(const std::string& cardId) const;
    void alertArrivingAsk(const std::string& cardId, PromptKind kind);

    CardStore& store_;
    Links links_;
    Port<SettleGraces> settleGraces_;
    ClaudechatCardTables tables_;
};

} // namespace vidav
