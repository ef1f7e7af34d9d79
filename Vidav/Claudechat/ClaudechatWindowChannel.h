// The application's side of the chat window observer: it builds the observer once it is useful (the chat
// source on and a chat card active in the last half hour), tells it what the application knows, and applies
// each report to the chat cards: working while an answer streams, the window's permission ask while the
// window shows one, and, when an answer stops, whether its end was seen, must wait for the store, or was
// lost. The window never creates a chat card; it acts only on fresh cards the store made. Cards change only
// through the card store and the chat card channel, whose tables hold the window side's memory. Main thread.
//
// On this desktop the accessibility layer answers "not available", so the observer never ticks or logs.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/ClaudeWindowObserver.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class ChatCloudTaskYield;
class ClaudechatWindowCards;

/// How a streaming answer left the window's view; the names are the log's texts.
enum class ClaudechatWindowEndPath {
    seen,
    endedByTheStore,
    lost,
    keptByTheStore,
    pausedForInput,
    heldForTheStore
};

constexpr std::array<EnumName<ClaudechatWindowEndPath>, 6> enumNames(ClaudechatWindowEndPath) {
    return {
        {{ClaudechatWindowEndPath::seen, "answer end seen"},
         {ClaudechatWindowEndPath::endedByTheStore, "answer reading lost, its end already read by the store"},
         {ClaudechatWindowEndPath::lost, "answer lost before its end, card rested calmly"},
         {ClaudechatWindowEndPath::keptByTheStore, "answer end kept, the store still calls the chat running"},
         {ClaudechatWindowEndPath::pausedForInput,
          "answer paused, the store shows Claude waiting for the user"},
         {ClaudechatWindowEndPath::heldForTheStore,
          "answer end held, the store has not read this turn yet"}}};
}

class ClaudechatWindowChannel {
public:
    static constexpr std::string_view logCategory = "claudechat";
    /// The window probe's tuning in the application.
    static constexpr ClaudeWindowProbe::Limits limits{.warmUp = 4.0,
                                                      .continuousFiring = 3600.0,
                                                      .unresolvedTicks = 30,
                                                      .heldTicks = 1,
                                                      .quietPollsToEnd = 2,
                                                      .nameHoldPolls = 5,
                                                      .writeTimeout = 2.0F,
                                                      .writeAttempts = 3,
                                                      .descentElements = 400,
                                                      .descentDepth = 12,
                                                      .tailDepth = 64,
                                                      .pollBudget = 1.0};
    /// A chat card is fresh while its last activity lies less than this before now.
    static constexpr Duration freshness = std::chrono::seconds(1800);

    /// How the observer reaches the desktop's accessibility service.
    struct Access {
        std::shared_ptr<ClaudeWindowAccessibility> ax = std::make_shared<SystemClaudeWindowAccessibility>();
        /// Whose tree this application switched on; none: the application's settings keep it.
        std::shared_ptr<ClaudeWindowOwnershipMemo> ownership;
        /// Ticks on the caller's thread, no queue and no timer (tests drive `poll`).
        bool inlineTicks = false;
        ClaudeWindowProbe::Uptime uptime = &ClaudeWindowProbe::steadyUptime;
    };

    struct Links : ChannelBasics {
        Port<ClaudechatWindowCards> chats;
        /// Whether a source's integration is on.
        Port<const AgentSwitches> switches;
        /// Whether a conversation gives way to a Virare cloud task.
        Port<const ChatCloudTaskYield> cloudTasks;
        /// Tells the settings pages the trust state the observer found.
        std::function<void(bool)> trustSeen;
        // What it asks of the state's chores (in the basics): where its lines and the observer's go, under
        // the "claudechat" category.
    };

    ClaudechatWindowChannel(CardStore& store, Access access, Links links);
    ~ClaudechatWindowChannel();
    ClaudechatWindowChannel(const ClaudechatWindowChannel&) = delete;
    ClaudechatWindowChannel& operator=(const ClaudechatWindowChannel&) = delete;

    /// The sweep's step: builds the observer once it is useful, and reconciles it.
    void reconcileObserver(TimePoint now);
    /// Session discovery stopped or the application quits: the observer shuts down and goes.
    void shutdownObserver();

    [[nodiscard]] ClaudeWindowAppFacts appFacts(TimePoint now) const;
    /// The observer's delivery.
    void applyReport(const ClaudeWindowReport& report, TimePoint now);
    /// The fresh chat card showing a conversation, found by its id in any letter case.
    [[nodiscard]] std::optional<std::string> cardKey(const std::string& conversationId, TimePoint now) const;
    /// Counts one end and writes its line.
    void noteEnd(ClaudechatWindowEndPath path, const ClaudeWindowReport& report);

    [[nodiscard]] ClaudeWindowObserver* observer() { return observer_.get(); }

private:
    [[nodiscard]] std::optional<TimePoint> lastActivity(const std::string& cardId) const;
    [[nodiscard]] bool isFresh(const std::string& cardId, TimePoint now) const;
    [[nodiscard]] std::optional<ClaudechatActivity> storeActivity(const std::string& cardId) const;
    void clearEverything();

    CardStore& store_;
    Access access_;
    Links links_;
    CardIndex::Kind chatCards_;
    std::unique_ptr<ClaudeWindowObserver> observer_;
    std::map<ClaudechatWindowEndPath, int> endCounts_;
    /// Lets the observer's callbacks tell that the channel is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
