// The desktop chat app's chat cards (source "claudechat", id "claudechat:" and the conversation id). Two
// sides drive them: the store side, which reads the app's local store, and the window side, which reads its
// chat windows. The channel owns each side's memory of the cards (the tables below), lands a store reading of
// one conversation on its card as the status engine's turn starts and ends, and opens and resolves the card's
// asks: the store ask a reading shows, and the window ask a window's permission card shows. The user answers
// in the chat app; the card only shows that it waits. Cards change only through the card store and the status
// driver. Main thread.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Status/SideEffect.h"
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
class StatusEngine;
class VirareAskSound;

/// Each side's memory of the chat cards, keyed by card id unless said otherwise; in memory only.
struct ClaudechatCardTables {
    // ---- The store side ----

    /// The activity of the card's last store reading that was not stale.
    std::map<std::string, ClaudechatActivity> storeActivity;
    /// When the read behind that activity began (the landing time when the read's start is unknown).
    std::map<std::string, TimePoint> storeReadAt;
    /// The conversation's transcript activity in that read; no entry when it had none.
    std::map<std::string, TimePoint> storeTranscriptAt;
    /// When the card's current turn started from rest (`finishedFlare` or `idle`).
    std::map<std::string, TimePoint> turnStartedAt;
    /// By conversation id in lower case: the conversation's links that are Virare cloud tasks, in order;
    /// never an empty list.
    std::map<std::string, std::vector<std::string>> cloudLinks;

    // ---- The window side ----

    /// Cards whose conversation the last window report showed.
    std::set<std::string> windowShown;
    /// Shown cards whose window shows an answer in progress (streaming, or paused on a permission card).
    std::set<std::string> windowStreaming;
    /// Shown cards whose window shows a permission card.
    std::set<std::string> windowAsking;
    /// When the window saw the card's answer end, or the store confirmed the end of one it had lost.
    std::map<std::string, TimePoint> windowEndedAt;
    /// When the window showed the chat going on after the store had called it waiting for the user.
    std::map<std::string, TimePoint> windowResumedAt;
    /// Start of an answer the window lost before its end and the store has yet to end.
    std::map<std::string, TimePoint> windowLostAnswerSince;
};

class ClaudechatCardChannel {
public:
    /// Tells whether a card's terminal is the frontmost window.
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;
    /// Edits the card's shown fields on a landing, after the turn change and before the card is stored.
    using DisplayStep = std::function<void(SessionSnapshot&)>;

    static constexpr std::string_view source = "claudechat";
    static constexpr std::string_view cardIdPrefix = "claudechat:";
    static constexpr std::string_view storeAskPrefix = "claudechat-store:";
    /// The one line the store side writes about an answer the window lost.
    static constexpr std::string_view lostAnswerEndedLine =
        "claude window: the store read the end of an answer the window lost; announced once";

    struct Links {
        VidavClock clock;
        const StatusEngine* engine = nullptr;
        AppCardSignals* appCards = nullptr;
        /// The discovery merge: makes the cards of found sessions with every default a find gets.
        std::function<void(std::vector<DiscoveredSession>)> integrateDiscovered;
        std::function<void(const SideEffect&, const std::string&)> executeEffect;
        std::function<void(TimePoint)> refreshDerivedState;
        std::function<FrontmostTest()> frontmostTest;
        /// The Virare ask chime.
        VirareAskSound* virareAsk = nullptr;
        std::function<void(const std::string&)> armSettleGrace;
        std::function<std::set<std::string>()> hiddenSessionIds;
        /// One line to the "claudechat" log.
        std::function<void(std::string_view)> log;
    };

    ClaudechatCardChannel(CardStore& store, Links links);
    ClaudechatCardChannel(const ClaudechatCardChannel&) = delete;
    ClaudechatCardChannel& operator=(const ClaudechatCardChannel&) = delete;

    const ClaudechatCardTables& tables() const { return tables_; }
    /// The window side writes its half here, as do tests.
    ClaudechatCardTables& tables() { return tables_; }

    /// The store side's log and the window side's; both go to the "claudechat" log.
    void storeDiagnostics(std::string_view line) const { links_.log(line); }
    void windowDiagnostics(std::string_view line) const { links_.log(line); }

    // ---- Asks ----

    /// "claudechat-store:" + the kind + ":" + the card id.
    static std::string storeAskId(PromptKind kind, std::string_view cardId);
    /// Opens the store ask of `kind` on a chat card whose needs-you state was not dismissed; with
    /// `watchedArriving` (the card existed and did not already wait) the chime plays and the panel may open.
    void openStoreAsk(const std::string& cardId, PromptKind kind, TimePoint now, bool watchedArriving);
    /// Resolves the card's store asks but `keeping`'s; whether any was resolved.
    bool resolveStoreAsks(const std::string& cardId, std::optional<PromptKind> keeping);
    /// Resolves every store ask of every chat card (the chat integration is off).
    void resolveEveryStoreAsk();
    /// After a report: resolves the store asks whose conversation the report no longer shows asking that
    /// kind, and ends the observation of a working card the read no longer keeps. A report that did not tell
    /// which conversations ask changes nothing.
    void
    releaseStoreAsksNoLongerHeld(const std::optional<std::map<std::string, PromptKind>>& askingConversations,
                                 const std::set<std::string>& liveIds);
    /// Opens the window ask (the card's legacy permission prompt) on a chat card whose needs-you state was
    /// not dismissed.
    void openWindowAsk(const std::string& cardId, TimePoint now, bool watchedArriving);
    /// Clears the window ask; false when the card holds none.
    bool clearWindowAsk(const std::string& cardId);

    // ---- Activity ----

    /// Lands one conversation of a store read on its card, making the card through the discovery merge when
    /// it is missing; `readStartedAt` is when the read began.
    void applyState(const ClaudechatDerivedState& state, const std::string& cardId,
                    const DecodedConversation& conversation, std::optional<TimePoint> readStartedAt);
    /// Moves the card through the turn the activity says (none: no turn change), runs `display` on it and
    /// stores it; then the completion and lost-answer follow-ups.
    void landActivity(const std::optional<ClaudechatActivity>& activity, const std::string& cardId,
                      bool endsUnobservedTurn, const DisplayStep& display = {});
    /// The store's reading ends an answer whose end the window lost.
    bool storeEndsTheAnswerTheWindowLost(const ClaudechatActivity& activity,
                                         const DecodedConversation& conversation,
                                         const std::string& cardId) const;
    /// After a lost answer was ended by the store: logs it once and arms the settle grace.
    void noteLostAnswerEnded(const std::string& cardId, AgentActivity before);
    /// The conversation links a Virare cloud task.
    static bool conversationIsFused(const DecodedConversation& conversation);
    /// The card's conversation has recorded cloud links.
    bool cardIsFused(const std::string& cardId) const;

private:
    bool holdsPrompt(const std::string& cardId, const std::string& promptId) const;
    /// A chat card that may carry an ask.
    const SessionSnapshot* askableCard(const std::string& cardId) const;
    void alertArrivingAsk(const std::string& cardId, PromptKind kind);

    CardStore& store_;
    Links links_;
    ClaudechatCardTables tables_;
};

} // namespace vidav
