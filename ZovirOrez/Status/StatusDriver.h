// The status driver: the logic between the channels that report on agent sessions and the pure status engine,
// written once against the host that holds the cards, the two ask queues and the tool-use cache.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Session/TailErrorRecord.h"
#include "ZovirOrez/Status/PreToolUseRecord.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusDriverRequests.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The log channels the driver writes to.
enum class StatusDriverLogCategory { permissionDeny, appState, cardActions };

/// What a question drain does with the matching questions.
enum class QuestionDrainDisposition {
    resolve, ///< they leave the queue and are given up on their channels
    requeue, ///< they stay queued but move to the back, unanswered
};

/// Question id to the chosen answers, for the Codex channels.
using StatusDriverAnswers = std::map<std::string, std::vector<std::string>>;

/// The host's requirements are the pure virtual members, declared in slot order; the driver's operations are
/// the non-virtual members, defined in `StatusDriverDefinitions.h`, which only the file that instantiates the
/// driver for a host includes.
///
/// A host is one object with identity (copying it is refused); the driver keeps nothing between calls and
/// reads the host's state afresh through the requirements every time, so every write through `sessions()` or
/// a queue must be visible to the next read. Everything runs on the host's main thread.
///
/// `answerPermission` and `abandonQuestion` are called while a drain rewrites the queue in place: they must
/// neither read nor change that queue. `handleEvent` is the one requirement through which the driver
/// re-enters itself.
template <StatusDriverPermission PermissionType, StatusDriverQuestion QuestionType> class StatusDriver {
public:
    using Permission = PermissionType;
    using Question = QuestionType;

    StatusDriver() = default;
    StatusDriver(const StatusDriver&) = delete;
    StatusDriver& operator=(const StatusDriver&) = delete;
    virtual ~StatusDriver() = default;

    // ---- Requirements, in slot order ----

    // 1-6: the state the driver reads and writes.
    /// Every card by session id; the driver changes one card at a time in place.
    virtual SessionMap& sessions() = 0;
    /// The same cards for reading: where `sessions()` counts as a write, this tells nobody of a change, so a
    /// pass that only looks (the tick over cards it leaves alone) stays silent.
    virtual const SessionMap& storedSessions() const = 0;
    /// The keys of the cards a clock tick may act on, those `StatusEngine::tickMayAct` accepts, in key order:
    /// a host with many cards keeps them as a set, so the tick costs the cards it may change.
    virtual std::vector<std::string> tickCandidates() const = 0;
    /// Head first: index 0 is the ask the panel shows first.
    virtual std::vector<Permission>& permissionQueue() = 0;
    virtual std::vector<Question>& questionQueue() = 0;
    /// Cached PreToolUse events by tool-use id.
    virtual std::map<std::string, PreToolUseRecord>& pendingToolUses() = 0;
    /// Used for every input; its clock also stamps new cards and the driver's own times.
    virtual const StatusEngine& statusEngine() = 0;
    /// The cap on each card's tool history, read at each call.
    virtual int maxToolHistory() = 0;

    // 7-16: services.
    /// Carries out one effect for that card; called once per effect in the engine's order, after the card was
    /// stored.
    virtual void executeEffect(const SideEffect& effect, const std::string& sessionId) = 0;
    /// The host's entry of a routed plain event; the driver calls it again with a re-addressed event.
    virtual void handleEvent(const HookEvent& event) = 0;
    /// Told before the engine resolves that prompt, and for every open prompt of a card whose needs-you state
    /// is dismissed: the host drops the prompt's reply draft and engagement.
    virtual void driverPromptEnded(const std::string& promptId) = 0;
    /// The newest API or rate-limit error record in the transcript's tail; absent when none.
    virtual std::optional<TailErrorRecord> transcriptTailError(const std::string& transcriptPath) = 0;
    /// The event re-addressed by the host before a door (a parked background job, a census adoption, a folded
    /// child, a Codex exec child); absent keeps it as it is.
    virtual std::optional<HookEvent> hostAdoptedEvent(const HookEvent& event) = 0;
    /// The Codex rollout file belongs to an internal run whose events are dropped.
    virtual bool codexRolloutIsInternal(const std::string& rolloutPath) = 0;
    /// The user is typing into that prompt or holds a non-empty draft for it.
    virtual bool isPromptEngaged(const std::string& promptId) = 0;
    /// The cwd for which the host's git probe of that card completed; absent when none.
    virtual std::optional<std::string> completedGitProbeCwd(const std::string& sessionId) = 0;
    /// An always-allow for this Codex request can be stored as a rule.
    virtual bool canPersistCodexAlwaysAllowRule(const HookEvent& event) = 0;
    /// Stores that rule off the main thread and hands `done` whether it was stored, on the main queue (a host
    /// may call it before returning). The request stays queued until then.
    virtual void persistCodexAlwaysAllowRule(const HookEvent& event,
                                             std::function<void(bool stored)> done) = 0;

    // 17-23: answering on the request's channel.
    /// Writes the reply once on the request's held connection and releases the waiting hook.
    virtual void answerPermission(const Permission& request, std::string_view reply) = 0;
    /// The same for a question owed to a hook connection; a question owed to another channel is left
    /// unanswered by this call.
    virtual void answerQuestion(const Question& question, std::string_view reply) = 0;
    /// Gives a withdrawn question up on its own channel (`abandonQuestionOnItsChannel` is the standard rule).
    virtual void abandonQuestion(const Question& question, const std::string& sessionId,
                                 const std::string& reason) = 0;
    /// Answers a Codex app-server question; absent answers cancel it.
    virtual void resolveCodexAppServerQuestion(const Question& question,
                                               const std::optional<StatusDriverAnswers>& answers) = 0;
    virtual void codexCLISubmit(const StatusDriverAnswers& answers, const std::string& promptId) = 0;
    /// Hands a Codex command-line question back to its terminal.
    virtual void codexCLIReturnToCodex(const std::string& promptId) = 0;
    /// Drops a Codex command-line question without an answer.
    virtual void codexCLIAbandon(const std::string& promptId) = 0;

    // 24-33: the doors' services and notifications.
    /// Starts watching the agent process of that card.
    virtual void driverMonitorSession(const std::string& sessionId) = 0;
    /// Removes a Codex subagent's own card once it is folded under its parent card.
    virtual void driverWithdrawStandaloneCodexSubagentCard(const HookEvent& event,
                                                           const std::string& parentKey) = 0;
    virtual void repairProviderIdentityIfContradicted(const HookEvent& event) = 0;
    /// The host cancels its pending settle-grace task for the card.
    virtual void driverHumanPromptArrived(const std::string& sessionId) = 0;
    /// Right after the reducer ran for an event.
    virtual void driverEventReduced(const HookEvent& event, const std::string& sessionId,
                                    const std::string& normalizedEventName,
                                    const std::optional<std::string>& cwdBeforeReduce) = 0;
    /// Just before the event's side effects run.
    virtual void driverEventWillRunEffects(const HookEvent& event, const std::string& sessionId) = 0;
    virtual void driverEventLanded(const HookEvent& event, const std::string& sessionId,
                                   bool cardMintedByThisEvent) = 0;
    virtual void driverEventDone(const HookEvent& event, const std::string& sessionId,
                                 const std::string& normalizedEventName) = 0;
    /// When the host's active card is that session, the host picks another one.
    virtual void driverRepointActiveSession(const std::string& ifItWas) = 0;
    /// Binds the prompt to the key under which the user's typed reply draft is kept.
    virtual void bindDraftKey(const std::string& promptId, const std::string& sessionId, PromptKind kind,
                              const HookEvent& event, const std::vector<std::string>& questionTexts,
                              bool isSecret, const std::optional<std::string>& nativeDiscriminator) = 0;

    // 34-44: presentation and bookkeeping.
    virtual void clearPromptEngagement(const std::string& promptId) = 0;
    /// The first ask of that kind was queued for the card.
    virtual void driverFirstAskQueued(PromptKind kind, const std::string& sessionId,
                                      const HookEvent& event) = 0;
    /// A question was put aside (true) or brought back (false).
    virtual void driverQuestionDismissed(bool dismissed, const std::string& promptId) = 0;
    /// The card is leaving the panel; the host moves its prompt surface on.
    virtual void driverSessionLeavingSurface(const std::string& sessionId) = 0;
    /// Asks held on the leaving card that belong to folded child sessions go to their own cards.
    virtual void driverCarryForeignAsks(const std::string& leavingCardId) = 0;
    /// The removal of that card is finished; the host drops every per-card resource.
    virtual void driverSessionRemoved(const std::string& sessionId) = 0;
    virtual void driverShowNextPending() = 0;
    /// A permission request left the queue without an answer from the user.
    virtual void driverPermissionHeadLeft() = 0;
    /// Recompute the derived summary and redraw.
    virtual void driverRefresh() = 0;
    /// The card's permissions are being drained; the host forgets that the user dismissed them.
    virtual void driverPermissionsDrained(const std::string& sessionId) = 0;
    virtual void driverLog(const std::string& line, StatusDriverLogCategory category) = 0;
    /// Until the matching close, writes through `sessions()` that name no card change `sessionId`'s card
    /// (and the cards of the scopes around it): an ask that an adopting card takes over opens one for each.
    virtual void driverCardScopeOpened(const std::string& sessionId) = 0;
    virtual void driverCardScopeClosed() = 0;

    // ---- Operations ----

    // Writes (StatusDriverWrites.h).
    /// The one funnel into the engine for one card: the input is applied to a copy, the copy stored, its
    /// effects run in order, then one refresh. A resolved prompt is reported to the host even without a card;
    /// any other input for a missing card is dropped.
    void promptInput(const StatusInput& input, const std::string& sessionId);
    /// The engine's turn rules on the stored card; no effects, no notification, no refresh.
    void applyTurnStart(const std::string& sessionId, bool realInteraction);
    void applyTurnEnd(const std::string& sessionId, bool interrupted);
    void applyTurnActivity(const std::string& sessionId);
    /// Stores a card the tick changed.
    void commitTick(const SessionSnapshot& card, const std::string& key);
    /// Needs input, no process identity, no prompts, subagents or background tasks.
    void convertToFailureTombstone(const std::string& sessionId);
    void settleCardOfExitedProcess(const std::string& sessionId);
    void settleTickedCardForItsDeath(const std::string& sessionId);
    /// Records a merged subagent's status, adding a "cursor-subagent" entry for an id the card does not know.
    void markMergedSubagentWaiting(const std::string& sessionId, const std::optional<std::string>& agentId,
                                   AgentActivity status);
    /// Settles a merged subagent and its parent card after the user answered its ask.
    void resolveMergedSubagentAfterUI(const std::string& sessionId, const std::optional<std::string>& agentId,
                                      AgentActivity subagentStatus, bool clearSubagentTool,
                                      const std::optional<std::string>& keepSubagentTool,
                                      bool idleParentWhenNoAgent, bool hiddenAsk);

    // Drains and the tick (StatusDriverDrains.h).
    /// The connection's id, else the tool-use id, else "legacy:<kind>:<session>".
    static std::string promptId(const std::optional<std::string>& connectionPromptId, const HookEvent& event,
                                PromptKind kind, const std::string& sessionId);
    void drainPermissions(const std::string& sessionId, const std::optional<std::string>& promptId,
                          const std::string& reason, const std::set<std::string>& sparing,
                          bool answeringProtected);
    void drainQuestions(const std::string& sessionId, const std::optional<std::string>& promptId,
                        const std::string& reason, QuestionDrainDisposition disposition,
                        const std::set<std::string>& sparing, bool answeringProtected);
    /// A protected Codex terminal ask; a question owed to a Codex channel never is.
    bool isProtectedQuestion(const Question& question);
    std::set<std::string> protectedAskPromptIds(const std::string& sessionId);
    bool holdsProtectedAsks(const std::string& sessionId);
    std::set<std::string> nativeChannelQuestionPromptIds(const std::string& sessionId);
    void resolveOpenPrompts(PromptKind kind, const std::string& sessionId,
                            const std::set<std::string>& sparing);
    bool shouldSuppressClosedSubagentUI(const std::string& sessionId,
                                        const std::optional<std::string>& agentId);
    /// The tick: the engine's clock input over every card, storing only cards whose fingerprint changed.
    void advanceStatusClock();
    /// The standard `abandonQuestion`: cancels an app-server question, drops a command-line one, and answers
    /// a hook question with the deny body (logged) when it came as a permission, else "{}".
    void abandonQuestionOnItsChannel(const Question& question, const std::string& sessionId,
                                     const std::string& reason);

    // Peer disconnect (StatusDriverPeerDisconnect.h).
    /// The agent's side closed a held ask's connection first: the ask leaves the engine and its queue (a
    /// session-less ask found by its connection's own "conn:" id), and a card no longer waiting loses its
    /// tool line. Without a prompt id every queued ask of the session goes.
    void handlePeerDisconnect(const std::string& sessionId, const std::optional<std::string>& promptId);
    /// A queued ask whose event names no session carries this prompt id.
    bool holdsSessionlessAsk(const std::string& promptId);
    /// Gives that session-less ask up as the drains would, under the session "default".
    void withdrawSessionlessAsk(const std::string& promptId, const std::string& reason);

    // Removal and tombstones (StatusDriverRemoval.h).
    /// Settles the card's asks, then takes the card away or keeps it as a tombstone, by the reason.
    void removeSession(const std::string& sessionId, StatusRemovalReason reason);
    /// The tombstone choice of `removeSession`: true when the card is to go, false when it stays (changed).
    bool removalTakesCard(const std::string& sessionId, StatusRemovalReason reason);
    /// The card's process exited but its session may go on: settle it and give up its asks.
    void resetForProcessExit(const std::string& sessionId);
    void convertToStallTombstone(const std::string& sessionId);
    void convertToDoneTombstone(const std::string& sessionId);
    /// A click on the card acknowledges its failure (removing a failure tombstone) or consumes its flare.
    void acknowledgeCardClick(const std::string& sessionId);

    // Card actions and needs-you dismissal (StatusDriverCardActions.h).
    /// False for a missing, waiting or already archived card.
    bool archiveCard(const std::string& sessionId);
    bool unarchiveCard(const std::string& sessionId);
    /// Only for an archived card: `beforeRemoval` is called with its id, then the card is removed.
    void removeArchivedCard(const std::string& sessionId,
                            const std::function<void(const std::string&)>& beforeRemoval);
    /// False for a missing card.
    bool toggleCardDone(const std::string& sessionId);
    /// Releases every queued ask of a waiting card without a decision and ends its needs-you state.
    void dismissNeedsYou(const std::string& sessionId);

    // Transcript failure sniff (StatusDriverFailureSniff.h).
    /// Feeds the engine one input from the card's transcript tail: a stall, a wait, a failure or the
    /// confirmation of a clean finish.
    void sniffTranscriptTailForFailure(const std::string& sessionId);

    // Event door (StatusDriverEventDoor.h).
    /// The entry of every plain hook event: chooses or mints its card, then reduces it there.
    void eventDoor(const HookEvent& event);
    /// The card the event lands on; absent when it is dropped, or handed back to `handleEvent` re-addressed.
    std::optional<std::string> eventDoorSessionId(const HookEvent& event);
    /// The fixed order around the one reduction: cache, reduction, host notifications, effects.
    void eventDoorAfterMint(const HookEvent& event, const std::string& sessionId, bool cardMintedByThisEvent);
    /// A Codex event re-addressed to the card that already tracks its session; absent when none does.
    std::optional<HookEvent> codexAdoptedEvent(const HookEvent& event);
    /// The card key for an agent's own session id: the card under it, the Codex app's card for it, else the
    /// first card carrying it as provider session id.
    std::optional<std::string> findSessionId(const std::string& providerSessionId);
    /// Prompt ids of the card's queued asks raised by another asker than `otherThan`'s.
    std::set<std::string> foldedAskPromptIds(const std::string& sessionId, const HookEvent& otherThan);
    /// The folded child that raised the queued request with this prompt id.
    std::optional<std::string> foldedAsker(const std::string& promptId);
    /// The card's open prompts that belong to folded children, in card order.
    std::vector<OpenPrompt> foldedChildAsksHeld(const std::string& onCard, const HookEvent& besides);
    /// Opens again, as child asks, the held prompts a reduction took off the card.
    void reopenFoldedChildAsks(const std::vector<OpenPrompt>& held, const std::string& sessionId);
    /// The user is busy with one of the card's queued asks.
    bool sessionHoldsEngagedPrompt(const std::string& sessionId);

    // Permission and question doors (StatusDriverPromptDoors.h).
    /// Writes a reply on the held connection at once; called at most once, only when the ask is not queued.
    using AskAnswerNow = std::function<void(std::string_view reply)>;
    /// Build the host's request for the ask (binding its held connection); called at most once.
    using MakePermission = std::function<Permission(const HookEvent& event, const std::string& promptId)>;
    using MakeQuestion = std::function<Question(const HookEvent& event, const std::string& promptId,
                                                const QuestionPayload& payload)>;
    using MakeAskUserQuestion = std::function<Question(const HookEvent& event, const std::string& promptId,
                                                       const std::vector<AskUserQuestionItem>& items)>;
    /// The same with the event already bound.
    using MakeBoundPermission = std::function<Permission(const std::string& promptId)>;
    using MakeBoundQuestion =
        std::function<Question(const std::string& promptId, const QuestionPayload& payload)>;
    using MakeBoundAskUserQuestion =
        std::function<Question(const std::string& promptId, const std::vector<AskUserQuestionItem>& items)>;
    /// A permission request for any tool but AskUserQuestion: denied at once for a closed subagent, else
    /// queued after the card's pending questions are closed.
    void permissionDoor(const HookEvent& event, const std::optional<std::string>& connectionPromptId,
                        const AskAnswerNow& answerNow, const MakePermission& makeRequest);
    /// A question: "{}" at once without a question or for a closed subagent, else queued after the card's
    /// pending permissions are closed.
    void questionDoor(const HookEvent& event, const std::optional<std::string>& connectionPromptId,
                      const AskAnswerNow& answerNow, const MakeQuestion& makeRequest);
    /// A permission request for AskUserQuestion: allowed at once with its input when it asks nothing, else
    /// queued as a question after every pending ask of the card is closed.
    void askUserQuestionDoor(const HookEvent& event, const std::optional<std::string>& connectionPromptId,
                             const AskAnswerNow& answerNow, const MakeAskUserQuestion& makeRequest);
    /// Opens, on its own card, an ask carried off a leaving parent card; queues nothing.
    void carriedAskDoor(const HookEvent& event, const OpenPrompt& prompt);
    void permissionDoorAfterMint(const HookEvent& event, const std::string& sessionId,
                                 const std::optional<std::string>& connectionPromptId,
                                 const AskAnswerNow& answerNow, const MakeBoundPermission& makeRequest);
    void questionDoorAfterMint(const HookEvent& event, const std::string& sessionId,
                               const std::optional<std::string>& connectionPromptId,
                               const AskAnswerNow& answerNow, const MakeBoundQuestion& makeRequest);
    void askUserQuestionDoorAfterMint(const HookEvent& event, const std::string& sessionId,
                                      const std::optional<std::string>& connectionPromptId,
                                      const AskAnswerNow& answerNow,
                                      const MakeBoundAskUserQuestion& makeRequest);
    /// An ask's card scope, closed when it goes.
    class AskCardScope {
    public:
        AskCardScope(StatusDriver& driver, const std::string& sessionId) : driver_(driver) {
            driver_.driverCardScopeOpened(sessionId);
        }
        ~AskCardScope() { driver_.driverCardScopeClosed(); }
        AskCardScope(const AskCardScope&) = delete;
        AskCardScope& operator=(const AskCardScope&) = delete;

    private:
        StatusDriver& driver_;
    };
    /// The ask's card key ("default" without a session id), minting the card when missing.
    std::string mintAskCard(const HookEvent& ask);
    /// The ask's facts onto its card, and the card's agent process watched.
    void settleAskCard(const HookEvent& ask, const std::string& sessionId);
    /// Settles the card; true when the ask comes from a subagent the card counts as closed (and is neither
    /// hidden, folded nor protected), so it is answered at once.
    bool askPrelude(const HookEvent& ask, const std::string& sessionId);
    /// Opens the socket prompt in the engine: as a child task's ask for a folded child.
    void openAskPrompt(const HookEvent& ask, const std::string& sessionId, const std::string& promptId,
                       PromptKind kind);
    /// Stamps the card's activity and marks the asking merged subagent as waiting.
    void noteAskActivity(const HookEvent& ask, const std::string& sessionId);

    // Answers (StatusDriverAnswers.h). An absent prompt id means the head of the queue; a request that is
    // not found changes nothing.
    std::optional<std::size_t> queuedPermissionIndex(const std::optional<std::string>& promptId);
    std::optional<std::size_t> queuedQuestionIndex(const std::optional<std::string>& promptId);
    /// Always: the agent's own always-allow reply; for Codex the rule is stored first, and a rule that cannot
    /// be stored leaves the request queued, marked, and unanswered.
    void approvePermission(bool always, const std::optional<std::string>& promptId);
    /// The stored rule's result for that prompt: answers it or marks it; nothing when it is no longer queued
    /// (answered once or denied while the rule was being written).
    void finishCodexAlwaysAllow(const std::string& promptId, bool stored);
    /// Takes the request at that index out of the queue and answers it with the approval.
    void answerApproval(std::size_t index, bool always);
    void denyPermission(const std::optional<std::string>& promptId);
    /// One typed answer; ignored for a question that takes only structured answers.
    void answerQuestion(const std::string& text, const std::optional<std::string>& promptId);
    /// One answer per question shown, paired with the question's items in order.
    void answerQuestionMulti(const StatusDriverAnswerPairs& pairs,
                             const std::optional<std::string>& promptId);
    /// Gives the question up without a human answer; a command-line question goes back to its terminal.
    void skipQuestion(const std::optional<std::string>& promptId);
    /// Puts the question aside: it moves behind the others, unanswered.
    void dismissQuestionPrompt(const std::optional<std::string>& promptId);
    /// The human answered: the engine is told, then the prompt is resolved.
    void endAnsweredPrompt(const std::string& promptId, const std::string& sessionId);

    // Tool-use cache (StatusDriverToolUseCache.h).
    /// Cached PreToolUse events older than this are pruned.
    static constexpr Duration pendingToolUseTTL = std::chrono::seconds(900);
    /// At most this many records are kept, the oldest dropped first: an agent whose tool calls never report
    /// their end (no completion hook, each call interrupted) would otherwise have the cache hold all it
    /// announced over the last quarter hour. An ask follows its own announcement at once, so only records
    /// no ask can still want are dropped.
    static constexpr std::size_t pendingToolUseLimit = 1024;
    void cachePreToolUseIfApplicable(const HookEvent& event);
    /// A completed tool call releases its queued permission (denied: the call is over).
    void resolveToolUseIfCompleted(const HookEvent& event);
    /// An AskUserQuestion answered in the agent's own terminal releases its queued question.
    void resolveAnsweredQuestionsOnToolCompletion(const HookEvent& event);
    /// A completed tool call releases the queued permission without a tool-use id that asked for it.
    void resolveAnsweredPermissionsOnToolCompletion(const HookEvent& event);
    void resolveOrphanPermissionsOnHumanPrompt(const HookEvent& event);
    void resolveAbandonedQuestionsOnHumanPrompt(const HookEvent& event);
    /// Fills the card's tool line from the PreToolUse of the same call; never overwrites.
    void enrichPermissionRequestFromCache(const std::string& sessionId, const HookEvent& event);
    /// True when the new request took the place of a queued one for the same call and input.
    bool mergeDuplicatePermissionRequest(const Permission& request);
    /// Releases the session's queued permissions that no tool call can ever complete.
    void resolveOrphanPermissions(const std::string& sessionId, const std::string& reason);
    bool shouldKeepQueuedPermissionForCompletedEvent(const HookEvent& event,
                                                     const std::string& normalizedEventName);
    /// The agent's own wake-up prompt after a background task: not a human prompt.
    static bool isBackgroundTaskCompletionPrompt(const HookEvent& event);
    /// Drops cache records older than `pendingToolUseTTL` before `now` (the engine's clock when absent).
    void prunePendingToolUses(std::optional<TimePoint> now = std::nullopt);
};

} // namespace vidav
