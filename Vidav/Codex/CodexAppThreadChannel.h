// The Codex desktop app's threads on the cards: the app-server's threads as "codexapp:" cards (or the Codex
// cards standing for them). The inventory poll fills the cards from the thread list, the thread notifications
// start, move and close them, the app-server's questions join the question queue and their answers go back
// on the connection of their moment; after each discovery scan the cards of threads Codex archived are
// withdrawn and held back, and the hints tell where a Codex wait is answered. The channel owns the inventory
// poll's state and the withdrawn threads; it changes cards only through the card store and reaches the
// connection, the queue and the presentation through its links. The client runs only while the Codex desktop
// app runs, so on Linux all but the archive pass and the hints stay inert in the application. Main thread
// only, but for the catalogue query.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/AppCardSignals.h"
#include "Vidav/Codex/AppServerConnection.h"
#include "Vidav/Codex/AppServerTraffic.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/Codex/CodexQuestionQueue.h"
#include "Vidav/Discovery/CodexFinds.h"
#include "Vidav/Subsessions/TranscriptFollowing.h"
#include "Vidav/Transcripts/AppAskPorts.h"
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class CodexIntegration;
class EventSounds;
class StatusEngine;

class CodexAppThreadChannel : public AppServerTraffic, public CatalogueArchive, public ChatAppAnswers {
public:
    /// What one inventory request goes through; the app-server client is one.
    using InventoryRequesting = CodexTrustRPC;
    using Answers = CodexAppAnswers;

    /// What one thread row would add to one card.
    struct RowFill {
        std::optional<std::string> title;
        std::optional<std::string> cwd;
        std::optional<std::string> transcriptPath;
        std::optional<std::string> termBundleId;
        bool promotesBundleGuess = false;
        std::optional<std::string> providerSessionId;
        bool empty() const {
            return !title && !cwd && !transcriptPath && !termBundleId && !promotesBundleGuess &&
                   !providerSessionId;
        }
        bool operator==(const RowFill&) const = default;
    };

    using QueuedQuestion = CodexAppQueuedQuestion;

    /// What the channel is given: the status engine, the cards' transcripts and asks, and the queue, the
    /// surface and the state's chores other parts own.
    struct Links : ChannelBasics {
        /// Applies a thread's status to a copy of its card.
        const StatusEngine* engine = nullptr;
        /// Where the command-line question controller runs.
        CodexIntegration* codex = nullptr;
        /// Follows the cards' transcripts.
        Port<TranscriptFollowing> transcripts;
        /// Whether a card's transcript shows asks only the desktop app answers.
        Port<const AppAskTranscripts> appAsks;
        /// The app cards' rule for opening the panel by itself on an ask only the desktop app can answer.
        Port<AppCardSignals> appCards;
        // What it asks of the state's chores (in the basics): the cards by their provider's ids, the
        // refreshes, the frontmost test and the log.
        /// Where the app-server's questions join and leave.
        Port<CodexQuestionQueue> questions;
        /// Where the first question opens its question card, and the next pending ask shows.
        Port<PanelSurface> surface;
        /// Plays the sound of a hook event.
        Port<EventSounds> sounds;
    };

    /// The category the channel's log lines go under.
    static constexpr std::string_view logCategory = "AppState";
    static constexpr double inventoryRequestTimeoutSeconds = 10.0;
    static constexpr std::int64_t inventoryFirstListLimit = 10;
    static constexpr std::int64_t inventoryLongerListLimit = 50;
    /// More missing ids than this skip the probes for the longer list.
    static constexpr std::size_t inventoryProbeLimit = 10;

    CodexAppThreadChannel(CardStore& store, Links links);
    /// The app-server watcher, which is built after the threads; bound once, before any other call.
    void bind(const AppServerConnection& connection) { connection_ = &connection; }
    CodexAppThreadChannel(const CodexAppThreadChannel&) = delete;
    CodexAppThreadChannel& operator=(const CodexAppThreadChannel&) = delete;

    /// Routes one message the app-server sent on its own.
    void receive(const CodexJSONRPCMessage& message) override;

    // ---- Inventory ----

    /// The thread ids the local Codex cards stand for (remote cards and transcripts outside the Codex home
    /// left out).
    std::set<std::string> inventoryThreadIds() const;
    /// Starts one inventory poll through the requester override, else the client, unless one runs or no local
    /// Codex card stands for a thread.
    void runInventoryPoll() override;
    /// Raises the poll generation, so replies still out change nothing, and lets the next poll start.
    void dropInventoryPoll() override;
    /// An inventory poll runs.
    bool inventoryPollActive() const { return pollActive_; }
    /// A poll sends through this instead of the client while it is set (tests).
    void setRequesterOverride(std::shared_ptr<InventoryRequesting> requester) {
        requesterOverride_ = std::move(requester);
    }
    /// The Codex home the inventory compares transcripts with, instead of the installer's.
    void setHomeOverride(std::optional<std::string> home) { homeOverride_ = std::move(home); }
    void applyThreadListReply(const AnyCodableLike& result);
    bool threadRowWouldEnrich(const AnyCodableLike& row) const;
    /// True when the row changed a card.
    bool enrichCard(const AnyCodableLike& row);
    static RowFill threadRowFill(const std::string& threadId, const AnyCodableLike::Object& fields,
                                 const SessionSnapshot& card);
    /// The path with the symbolic links of its longest existing leading part resolved; absent for "." or
    /// ".." components, a dangling link or an error other than a missing entry.
    static std::optional<std::string> resolvingLinks(const std::string& path);

    // ---- Notifications and questions ----

    /// A thread's status object applied to its card through `engine` (effects dropped).
    static void applyThreadStatus(SessionSnapshot& card, const std::string& sessionId,
                                  const AnyCodableLike::Object* status, const StatusEngine& engine,
                                  TimePoint now);
    /// A hook payload (the bridge's keys included) of the Codex on this machine.
    static bool isLocalHookTraffic(const JSONValue& payload);
    /// "codex-app-server:<session>:<n>", or "…:s:<text>" for a string id.
    static std::string questionPromptId(const std::string& sessionId, const CodexRequestID& requestId);
    /// The "Notification" event an app-server question carries in the queue.
    static HookEvent questionEvent(const std::string& sessionId);
    /// {"answers": {key: {"answers": [texts]}}}; no answers give {"answers": {}}.
    static AnyCodableLike requestUserInputResult(const Answers& answersByKey);

    // ---- Archived threads ----

    /// The thread ids of the live Codex cards (read when a discovery scan starts).
    std::set<std::string> catalogueThreadIds() const;
    /// Which of `ids` Codex's catalogue marks archived, each with its rollout's modification time (the
    /// query's time without one). Any thread; touches no state.
    static std::map<std::string, TimePoint> catalogueArchivedThreads(const std::set<std::string>& ids);
    /// Withdraws the live Codex cards of the archived threads, in key order, and remembers each thread.
    void withdrawCardsArchivedInCatalogue(const std::map<std::string, TimePoint>& archived);
    /// A discovered thread withdrawn as archived stays without a card until its rollout changes, a card
    /// stands for it again, or a subagent of it (its id among `rootsAtWork`) works.
    bool archiveHoldsBack(const DiscoveredSession& find, const std::set<std::string>& rootsAtWork) override;
    const std::map<std::string, TimePoint>& archiveWithdrawnRollouts() const { return withdrawnRollouts_; }

    // ---- Answer hints ----

    /// The card's Codex wait is answered in the ChatGPT app rather than in the panel.
    bool waitIsAnsweredInChatGPT(const std::string& sessionId) const override;
    /// The Codex command-line question may be left to run on in the background, and its card says so.
    bool questionOffersBackgroundNote(const std::string& promptId) const;

private:
    struct InventoryPoll;

    /// The card key of a thread: the card whose provider session id it is, else "codexapp:<thread>".
    std::string cardKey(const std::string& threadId) const;
    /// The card a thread row names and what the row would add to it; absent for a row without an id or a
    /// card.
    std::optional<std::pair<std::string, RowFill>> rowFillOfCard(const AnyCodableLike& row) const;
    /// The thread a message names under "threadId" and the key of its card; absent when it names none.
    std::optional<std::pair<std::string, std::string>>
    namedThread(const AnyCodableLike::Object& params) const;
    /// `landed` with the reply, unless the owner is gone or the poll was dropped meanwhile.
    CodexTrustRPC::Completion whilePollStands(const std::shared_ptr<InventoryPoll>& poll,
                                              std::function<void(CodexTrustRPC::Result)> landed);
    /// Asks for the first `limit` threads.
    void listThreads(InventoryRequesting& requester, std::int64_t limit,
                     CodexTrustRPC::Completion completion);
    void startInventoryPoll(const std::shared_ptr<InventoryRequesting>& requester);
    void continueInventoryPoll(const std::shared_ptr<InventoryPoll>& poll);
    void sendInventoryLongerList(const std::shared_ptr<InventoryPoll>& poll);
    void endInventoryPoll(const InventoryPoll& poll);
    void applyThreadStarted(const AnyCodableLike::Object& params);
    void applyThreadStatusChanged(const AnyCodableLike::Object& params);
    void applyThreadClosed(const AnyCodableLike::Object& params);
    void applyServerRequestResolved(const AnyCodableLike::Object& params);
    void applyRequestUserInput(const AnyCodableLike::Object& params, const CodexRequestID& requestId);

    CardStore& store_;
    Links links_;
    Port<const AppServerConnection> connection_;
    /// Raised whenever polling stops; a poll of an older generation drops its results.
    std::uint64_t pollGeneration_ = 0;
    bool pollActive_ = false;
    std::shared_ptr<InventoryRequesting> requesterOverride_;
    std::optional<std::string> homeOverride_;
    /// The threads withdrawn as archived, with their rollouts' modification times then.
    std::map<std::string, TimePoint> withdrawnRollouts_;
};

} // namespace vidav
