// The one observable state object of the application: every card, the two ask queues, what the zidize
// presents, and the derived summary. It is the status driver's host and lives on the main thread.
#pragma once

#include "Vidav/AppState/AppStateDriverHost.h"
#include "Vidav/AppState/AppStateServices.h"
#include "Vidav/AppState/PanelBookkeeping.h"
#include "Vidav/AppState/PanelState.h"
#include "Vidav/AppState/PermissionRequest.h"
#include "Vidav/AppState/QuestionRequest.h"
#include "Vidav/Card/ArchiveUndoOffer.h"
#include "Vidav/Card/ArchivedRow.h"
#include "Vidav/Card/ResolutionCenter.h"
#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardChangeTracker.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/CardTally.h"
#include "Vidav/CardStore/HeldAsks.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/ClaudeCensus/ClaudeCensusArea.h"
#include "Vidav/ClaudeCensus/ClaudeChildFolds.h"
#include "Vidav/Claudechat/AppCardChannel.h"
#include "Vidav/Claudechat/ClaudechatArea.h"
#include "Vidav/Codex/CodexAppServerChannel.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/Codex/CodexAppThreadChannel.h"
#include "Vidav/Codex/CodexSubsessionChannel.h"
#include "Vidav/Discovery/CleanupSweepChannel.h"
#include "Vidav/Discovery/DiscoveryChannel.h"
#include "Vidav/Herdr/HerdrChannel.h"
#include "Vidav/Jump/TerminalTabTitleChannel.h"
#include "Vidav/SessionFacts/GitFactsReader.h"
#include "Vidav/SessionFacts/ProviderTitleChannel.h"
#include "Vidav/SessionFacts/RestoreChannel.h"
#include "Vidav/Subsessions/CardFocus.h"
#include "Vidav/Subsessions/RowHandovers.h"
#include "Vidav/Subsessions/SubagentRows.h"
#include "Vidav/Transcripts/CursorSubsessionChannel.h"
#include "Vidav/Visibility/CompletionChannel.h"
#include "Vidav/Visibility/PanelFoldChannel.h"
#include "Vidav/Visibility/ReturningInteractionMemo.h"
#include "Vidav/Visibility/VisibilityPlacement.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/SessionFacts/SessionFileRecords.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/SessionList/LimitNoticePlan.h"
#include "ZovirOrez/SessionList/PanelCardHomeStore.h"
#include "ZovirOrez/SessionList/PanelCardOrderStore.h"
#include "ZovirOrez/SessionList/PanelGroupOrderStore.h"
#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class SaveQueue;

class AccountTagChannel;
class AppStatePanel;
class GitFactsChannel;
class CodexCLIQuestionChannel;
class CodexExecChildChannel;
class CodexRestoreProofChannel;
class TranscriptChannel;
class ReturningChannel;
class ArchiveChannel;
class CardNameChannel;
class AgentSwitchChannel;
class ClaudeHeadlessChannel;

/// Final: one instance per process (a preview builds its own). Not copyable (the driver's host has
/// identity). Every member runs on the main thread.
class AppState final : public AppStateDriverHost,
                       public StateChores,
                       public PanelSurface,
                       public HeldAsks,
                       public RowHandovers,
                       public OwningProcessGuesses,
                       public CardFocus,
                       public UserArrangement,
                       public AgentSwitches {
public:
    using Observer = PanelCardReads::Observer;
    using ChangeObserver = PanelCardReads::ChangeObserver;
    using ObserverId = PanelCardReads::ObserverId;
    /// Tells whether a card's terminal is the frontmost window.
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;

    /// Starts nothing: no timer, task or file read. `settings` is the store the settings are read from
    /// afresh on every use (the application's defaults store).
    AppState(VidavClock clock, MainQueue& mainQueue, SettingsBackend& settings,
             AppStateServices services = {});
    ~AppState() override;

    // ---- Observation ----

    /// Observers are told after a change, once per changed field, on the main queue's next turn: writes of
    /// one operation are coalesced. A write through a driver requirement counts as a change of its field.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);
    ObserverId addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(ObserverId id);
    /// The cards as the evidence channels reach them: the store's narrow operations over this state.
    CardStore& cardStore();
    /// The panel's roles over this state, which the views are given.
    PanelState& panel();

    // ---- The channels: each owns its fields and its area's operations, built and linked in the
    // constructor; callers and tests ask them here ----

    // The cards' own facts, names and the previous run.
    RestoreChannel& restoreChannel() { return *restore_; }
    ProviderTitleChannel& providerTitles() { return *providerTitles_; }
    AccountTagChannel& accountTags() { return *accountTags_; }
    GitFactsChannel& gitFacts() { return *gitFacts_; }
    const GitFactsChannel& gitFacts() const { return *gitFacts_; }
    CardNameChannel& cardNames() { return *cardNames_; }
    TranscriptChannel& transcriptChannel() { return *transcripts_; }
    // Finding sessions and sweeping them.
    DiscoveryChannel& discoveryChannel() { return *discovery_; }
    CleanupSweepChannel& cleanupSweep() { return *cleanupSweep_; }
    ReturningChannel& returning() { return *returning_; }
    CodexSubsessionChannel& codexSubsessions() { return *codexSubsessions_; }
    CursorSubsessionChannel& cursorSubsessions() { return *cursorSubsessions_; }
    // Claude's census, its child sessions and headless runs.
    ClaudeChildChannel& claudeChildren() { return claude_->children(); }
    const ClaudeChildChannel& claudeChildren() const { return claude_->children(); }
    ClaudeCensusChannel& claudeCensus() { return claude_->census(); }
    const ClaudeCensusChannel& claudeCensus() const { return claude_->census(); }
    ClaudeCensusCarriers& claudeCensusCarriers() { return claude_->carriers(); }
    const ClaudeCensusCarriers& claudeCensusCarriers() const { return claude_->carriers(); }
    ClaudeHeadlessChannel& claudeHeadless() { return *claudeHeadless_; }
    // Codex: restored terminals' proof of life, exec children, the app-server, the app's threads, the CLI's
    // questions.
    CodexRestoreProofChannel& codexRestoreProof() { return *codexRestoreProof_; }
    CodexExecChildChannel& codexExecChildren() { return *codexExecChildren_; }
    const CodexExecChildChannel& codexExecChildren() const { return *codexExecChildren_; }
    CodexAppServerChannel& codexAppServer() { return *codexAppServer_; }
    CodexAppThreadChannel& codexAppThreads() { return *codexAppThreads_; }
    CodexCLIQuestionChannel& codexCLIQuestions() { return *codexCLIQuestions_; }
    // The desktop apps' cards: app cards, chats, Virare, the chats' retirement, window reports and store
    // reads.
    AppCardChannel& appCards() { return *appCards_; }
    ClaudechatCardChannel& claudechatCards() { return claudechat_->chats(); }
    VirareCardChannel& virareCards() { return claudechat_->virare(); }
    ClaudechatRetirement& claudechatRetirement() { return claudechat_->retirement(); }
    ClaudechatWindowChannel& claudechatWindow() { return claudechat_->window(); }
    ClaudechatReadCycle& claudechatReadCycle() { return claudechat_->readCycle(); }
    // herdr's panes and Terminal.app's tab titles.
    HerdrChannel& herdr() { return *herdr_; }
    const HerdrChannel& herdr() const { return *herdr_; }
    TerminalTabTitleChannel& terminalTabTitles() { return *terminalTabTitles_; }
    // What the panel shows and keeps: completions and rotation, answered cards cooling, the archive, the
    // hover gate, popovers and jumps.
    CompletionChannel& completions() { return *completions_; }
    ResolutionCenter& resolution() { return *resolution_; }
    const ResolutionCenter& resolution() const { return *resolution_; }
    ArchiveChannel& archive() { return *archive_; }
    PanelBookkeeping& bookkeeping() { return *bookkeeping_; }

    // ---- Fields (reads) ----

    const SessionMap& cards() const { return sessions_; }
    /// The injected clock's time.
    TimePoint now() const { return clock_(); }
    const std::optional<std::string>& activeSessionId() const override { return activeSessionId_; }
    const std::vector<PermissionRequest>& permissions() const { return permissionQueue_; }
    const std::vector<QuestionRequest>& questions() const { return questionQueue_; }
    const std::optional<std::string>& engagedPromptId() const { return engagedPromptId_; }
    PromptDraftStore& promptDrafts() { return promptDrafts_; }
    const std::set<std::string>& dismissedQuestionPromptIds() const { return dismissedQuestionPromptIds_; }
    const std::map<std::string, JumpFailure>& jumpFailures() const { return jumpFailures_; }
    bool limitFilterActive() const { return limitFilterActive_; }
    /// The stalls the limit notice showed when the user hid it; kept in memory only, never pruned.
    const std::set<LimitNoticePlan::StallKey>& limitBoxDismissedStalls() const {
        return limitBoxDismissedStalls_;
    }

    const ZidizeSurface& surface() const override { return surface_; }
    /// The animation the last surface change asked for; absent for none.
    const std::optional<NotchAnimation>& surfaceAnimation() const { return surfaceAnimation_; }
    /// How many times the surface was written, equal writes included: one who wrote it can tell later whether
    /// anyone wrote it since (the pointer opening the list that is already up, for one).
    std::uint64_t surfaceWrites() const { return surfaceWrites_; }
    const std::map<std::string, ProcessIdentity>& exitingSessions() const { return exitingSessions_; }
    const std::map<std::string, TimePoint>& modelReadRetryAt() const { return modelReadRetryAt_; }
    const std::set<std::string>& dismissedPermissionSessionIds() const {
        return dismissedPermissionSessionIds_;
    }

    bool sharesProcessState() const { return sharesProcessState_; }
    int witnessSessionCountSeen() const { return witnessSessionCountSeen_; }
    AgentActivity status() const { return status_; }
    const std::string& primarySource() const { return primarySource_; }
    std::int64_t activeSessionCount() const { return activeSessionCount_; }
    std::int64_t totalSessionCount() const { return totalSessionCount_; }
    bool claudeDesktopRunning() const { return claudeDesktopRunning_; }
    IdlePanelReason idlePanelReason() const { return idlePanelReason_; }
    /// Agents' hooks cannot reach this instance: the hook server listens on nothing.
    bool hooksUnreachable() const { return hooksUnreachable_; }
    const std::set<std::string>& focusFinishingSessionIds() const { return focusFinishingSessionIds_; }
    std::uint64_t derivedStateRefreshCount() const { return derivedStateRefreshCount_; }
    /// While one lives, the derived state is brought up to date once, as the last one goes, rather than
    /// after each change: for a run of changes nobody looks at in between, like the requests applied at
    /// quit, where each refresh would otherwise walk every card.
    class DerivedRefreshHold {
    public:
        explicit DerivedRefreshHold(AppState& state) : state_(state) { ++state_.derivedRefreshHolds_; }
        ~DerivedRefreshHold() {
            if (--state_.derivedRefreshHolds_ == 0 && std::exchange(state_.derivedRefreshDue_, false))
                state_.refreshDerivedState(state_.clock_());
        }
        DerivedRefreshHold(const DerivedRefreshHold&) = delete;
        DerivedRefreshHold& operator=(const DerivedRefreshHold&) = delete;

    private:
        AppState& state_;
    };
    /// Every account meter known, in the application's order.
    const std::vector<AccountMeter>& accountMeters() const { return accountMeters_; }

    // ---- Fields (writes): a value equal to the stored one tells nobody ----

    /// Every write tells the observers, equal or not.
    void setSessions(SessionMap sessions);
    /// Changes the cards in place; tells the observers.
    void updateSessions(const std::function<void(SessionMap&)>& change);
    void setActiveSessionId(std::optional<std::string> id) override;
    /// Every write runs the surface reaction, equal or not.
    void setSurface(ZidizeSurface surface, std::optional<NotchAnimation> animation = std::nullopt) override;
    void popSurface() override { surfaceAnimation_ = NotchAnimation::pop; }
    void setEngagedPromptId(std::optional<std::string> promptId);
    void setLimitFilterActive(bool active);
    /// The usage meters' latest reading; tells `accountMeters` when it differs.
    void setAccountMeters(std::vector<AccountMeter> meters);
    /// The limit notice's filter control: shows only the sessions at a usage limit, or all again.
    void toggleLimitFilter();
    /// The limit notice's hide control: remembers the plan's stalls (replacing the earlier ones) so the
    /// notice stays away until a new stall, and ends the at-limit spotlight.
    void dismissLimitNotice(const LimitNoticePlan& plan);
    void setSharesProcessState(bool shares);
    void setClaudeDesktopRunning(bool running);
    void setIdlePanelReason(IdlePanelReason reason);
    void setHooksUnreachable(bool unreachable);

    void setJumpFailure(const std::string& sessionId, JumpFailure failure);

    void setExitingSession(const std::string& sessionId, ProcessIdentity process);
    /// Removes the card's exiting mark; tells the observers only when there was one.
    void clearExitingSession(const std::string& sessionId);
    void setModelReadRetryAt(const std::string& sessionId, TimePoint at);
    void clearModelReadRetryAt(const std::string& sessionId);

    // ---- Hook entry points ----

    /// A routed plain event.
    void handleEvent(const HookEvent& event) override;
    /// A held permission; the reply goes back through `continuation`, once.
    void handlePermissionRequest(const HookEvent& event, const std::optional<std::string>& promptId,
                                 ReplyChannel continuation);
    /// A held question carried by a notification.
    void handleQuestion(const HookEvent& event, const std::optional<std::string>& promptId,
                        ReplyChannel continuation);
    /// A held permission request of the AskUserQuestion tool.
    void handleAskUserQuestion(const HookEvent& event, const std::optional<std::string>& promptId,
                               ReplyChannel continuation);
    /// The card a held ask of this event is filed under, so a disconnect withdraws it.
    std::string peerDisconnectSessionId(const HookEvent& event);

    // ---- Asks, surface and summary ----

    /// The user dismissed the shown permission card; its hooks keep waiting.
    void dismissPermissionPrompt();
    /// Presents the next permission, question or completion; false when there was nothing to present.
    bool showNextPending(const FrontmostTest& isTerminalFrontmost);
    bool showNextPending() override;
    std::optional<std::size_t> nextVisiblePermissionIndex() const;
    std::optional<std::size_t> nextVisibleQuestionIndex() const;
    void markPromptEngaged(const std::string& promptId);
    void restoreQuestionPresentationDismissal(const std::string& promptId);
    /// The prompt an approval or question card presents; absent for other surfaces and for a card whose
    /// session has nothing presentable.
    std::optional<std::string> visiblePromptId(const ZidizeSurface& on) const;
    bool mayOpenSurface(const ZidizeSurface& replacing) const override;
    bool shouldAutoOpenPendingSurface(const std::string& sessionId,
                                      const FrontmostTest& isTerminalFrontmost) override;
    bool shouldAutoOpenQuestionSurface(const std::string& sessionId,
                                       const FrontmostTest& isTerminalFrontmost) override;
    // ---- Carrying held asks and failures between cards ----

    [[nodiscard]] bool carryHeldAsksBeforeWithdrawal(const std::string& from,
                                                     const std::optional<std::string>& to,
                                                     const std::optional<std::string>& agentId) override;
    void transferUnseenFailure(const std::string& from, const std::string& to) override;
    void acknowledgeFailureBeforeHiding(const std::string& sessionId) override;

    /// Where a folded child's held ask goes when the card holding it leaves: the child and its own event
    /// (readdressed to the child's census card when the census holds it under another key). Absent when the
    /// child cannot be traced, its process has gone, or the event would come back to `leavingCard`.
    std::optional<std::pair<std::string, HookEvent>> foldedAskWayHome(const HookEvent& event,
                                                                      const std::string& leavingCard);

    // ---- Starting and stopping observation ----

    /// Once at launch, after the hook server and the panel are up: prunes the stored names, starts the
    /// cleanup sweep and the herdr witness, restores the previous run's cards, activates the Claude census,
    /// prunes the creature rules, asks for the first discovery scan and starts the folder watcher.
    void startSessionDiscovery();
    /// Brings back the previous run's cards from the sessions file, once per run: the launch calls it
    /// before the hook socket opens, so a hook applied during the rest of the launch lands on its saved card
    /// rather than on a new one the saved card could no longer join. Later calls, the one in
    /// `startSessionDiscovery` included, do nothing.
    void restorePreviousRunCards();
    /// From launch on, an agent's switch stored off while the application runs withdraws that agent's cards
    /// at once, their asks released without a decision; its archived rows stay. What comes later of the agent
    /// is not followed while the switch stays off (the hook server, discovery and the census each ask it).
    /// Further calls do nothing (Vidav/Installer/AgentSwitchChannel).
    void followAgentSwitches();

    /// At quit: stops every feed `startSessionDiscovery` started and the save, sweep and pill clock timers;
    /// a pending save is dropped (the quit sequence saves directly). The cards and queues stay.
    void stopSessionDiscovery();
    // ---- Subsessions: Codex and Cursor subagents merged onto their parents, separated or hidden, as
    // "pluginSessionMode" says (`CodexSubsessionChannel`, `CursorSubsessionChannel`) ----

    /// The setting as stored, "merge" when absent; other texts are kept (and do nothing).
    std::string pluginSessionMode() const override;
    /// Re-applies the current mode to every known card: each pass of the mode's row runs; when any changed
    /// something, a save (with `persist`) and the rotation, then a refresh. An unknown mode does nothing.
    void applyCurrentPluginSessionMode(bool persist);

    /// Removes every card of the remote host, then refreshes the derived summary once.
    void removeRemoteSessions(const std::string& hostId);
    bool applyInheritedEnvironment(
        const std::string& sessionId, const std::optional<ProcessIdentity>& owningProcess,
        std::optional<std::int32_t> walkedPid,
        const std::optional<std::map<std::string, std::string>>& walkedEnvironment) override;
    bool stampCodexAppBundleFromOwningProcess(const std::string& sessionId,
                                              const std::optional<ProcessIdentity>& owningProcess) override;

    // ---- The cleanup sweep (AppStateCleanupSweep.cpp; its own steps in Vidav/Discovery/CleanupSweepChannel)

    /// One pass of the sweep, every `CleanupSweepChannel::interval` while discovery runs: the census, the
    /// status clock, background shells, the watched processes (their exits, then their reparented orphans),
    /// native-app turn ends, the herdr joins, tab titles, unwatched cards' processes, host applications,
    /// Virare and the chat app, tentative Codex restores, the idle timeout, archive retention, tool-use
    /// pruning and the derived summary, in that order.
    void cleanupIdleSessions();
    /// The desktop chat app's bundle identifier.
    static constexpr std::string_view claudeDesktopBundleId = "com.anthropic.claudefordesktop";

    /// Joins the herdr facts to the cards: withdraws pane readings from daemon-hosted and chat-app cards,
    /// hands the witness its environments and captured panes, and rebuilds the labels and names.
    void refreshWitnessJoins();
    void retireDaemonHostedPaneReadings();
    bool saveTimerArmed() const { return saveTask_.has_value(); }
    /// The services in effect.
    const AppStateServices& services() const { return services_; }

    /// Arms the save of the sessions file: every change that must survive a restart re-arms one timer, so
    /// the file is written once, `saveDelay` after the changes stop, but never later than `saveCeiling`
    /// after the first change it has not written yet.
    void scheduleSave() override;
    static constexpr Duration saveDelay = std::chrono::seconds(2);
    static constexpr Duration saveCeiling = std::chrono::seconds(10);
    /// Writes the sessions file with the prompt drafts now (the armed save, and the one at termination):
    /// encoded here, written on `saves` when one is set (see setSaveQueue), else at once.
    void saveSessionsNow();
    /// Where the sessions file and the census are written and flushed, off the main thread; null (the
    /// default, as in most tests): at once, on the main thread. `saves` outlives the state.
    void setSaveQueue(SaveQueue* saves);
    /// Writes the visibility census of the cards; each save of the sessions file is followed by one.
    void writeVisibilityCensus();

    void refreshDerivedState(TimePoint now) override;
    bool holdsHeldAsks(const std::string& sessionId) const override;
    bool holdsFoldedAsk(const std::string& asker) const override;
    /// A plug-in payload's card by its agent's process id.
    std::optional<std::string> findSessionId(const std::optional<std::string>& source, std::int64_t ppid,
                                             const std::optional<std::string>& excluding, bool requireActive);

    // ---- Collapsed pill, pending cards and the visible prompt ----

    PillDisplay collapsedPill(TimePoint now);
    /// Arms the pill clock for the next change of the pill's time, which it shows while cards need the user;
    /// stopped while it shows none.
    void updatePillClock();
    std::int64_t pillClockTick() const { return pillClockTick_; }
    bool pillClockRunning() const { return pillClockTimer_.has_value(); }
    /// Resting cards still worth the user's attention by "pendingDecayHours".
    std::set<std::string> pendingSessionIds(const std::set<std::string>& sealed, TimePoint now) const;
    bool sessionIsPending(const std::string& sessionId, bool sealed, TimePoint now) const;
    /// Parked cards the panel shows: not hidden, not waiting for input, not archived.
    std::set<std::string> markedOnPanelIds(const std::set<std::string>& hidden) const;
    void vetoEvidenceSeal(const std::string& sessionId);
    /// The first question of the card the user has not dismissed; null when none.
    const QuestionRequest* visibleQuestion(const std::string& sessionId) const;
    void openPromptSurface(const ZidizeSurface& surface, const std::string& sessionId, bool autoOpen,
                           bool animated);
    /// The card's name for the compact zidize's tool line: a folder leaf only when the card has a folder.
    std::optional<std::string> resolvedSessionName(const std::string& sessionId) const;
    /// The card's name for the question bar: never a bare folder leaf.
    std::optional<std::string> questionBarName(const std::string& sessionId) const;
    /// "claude_parked_job_hint" while the card waits on one of its child tasks' asks; absent otherwise.
    std::optional<std::string> childTaskWaitHintKey(const std::string& sessionId) const;
    /// "claudechat_permission_answer_hint" while a desktop chat or Virare cloud-task card waits on a
    /// permission only that app can answer; absent otherwise.
    std::optional<std::string> claudechatPermissionAnswerHintKey(const std::string& sessionId) const;

    // ---- Panel pins, order and homes ----

    const PanelPins& panelPins() const override { return panelPins_; }
    const PanelGroupOrder& panelGroupOrder() const override { return panelGroupOrder_; }
    const PanelCardOrder& panelCardOrder() const override { return panelCardOrder_; }
    const PanelCardHomes& panelCardHomes() const override { return panelCardHomes_; }
    void setPanelPins(PanelPins pins);
    void setPanelGroupOrder(PanelGroupOrder order);
    void setSessionPaneName(const std::string& sessionId, std::optional<std::string> paneName);
    void setSessionWorkspaceLabel(const std::string& sessionId, std::optional<std::string> label);
    /// Every card's pin key, by card id.
    std::map<std::string, std::string> panelPinKeys() const;
    std::optional<std::string> pinKey(const std::string& sessionId) const;
    std::string pinKey(const std::string& sessionId, const SessionSnapshot& session) const override;
    std::set<std::string> pinnedSessionIds() const;
    /// Ids of the cards the panel does not draw, derived afresh on every call: the hiding rules (folder
    /// patterns, headless runs, returning sessions, orphaned child tasks) less the cards the resolution
    /// centre still shows, plus every archived card that does not wait for the user.
    std::set<std::string> hiddenSessionIds() const override;
    /// The smallest id of a drawable card (id order, not the panel's); absent when none is drawable.
    std::optional<std::string> firstDrawableSessionKey() const;
    /// The cards of Claude child tasks whose parent card is gone, while child tasks fold onto their parent
    /// or are hidden ("pluginSessionMode" "merge", the default, or "hide"); empty otherwise.
    std::set<std::string> orphanChildTaskIds() const;
    /// The panel's groups without the `hidden` cards. Kept between calls and refolded only when a card's
    /// grouping facts, the cards, the hidden set or the stored arrangement changed; valid until the next
    /// call.
    const PanelGroups& panelGroups(const std::set<std::string>& hidden);
    /// The needs-you list of `panelGroups(hidden)` in its order, without folding the groups when they are
    /// not already folded. Valid until the next call.
    const std::vector<std::string>& needsYouIds(const std::set<std::string>& hidden);
    /// The group the card falls into with no pin, order or home; absent for a card in no group.
    std::optional<std::string> naturalGroupLabel(const std::string& sessionId);
    /// A card drop: `seat` among `amongDrawn` (card ids in the target group), or last when absent.
    void moveCard(const std::string& sessionId, const std::string& key, const std::string& from,
                  const std::string& to, std::optional<std::size_t> seat,
                  const std::vector<std::string>& amongDrawn, SettingsBackend& defaults);
    /// Sends a card back to its natural group; does nothing for a card without a home.
    void releaseCardHome(const std::string& sessionId, SettingsBackend& defaults);

    // ---- Visibility placements (AppStateVisibilityPlacements.cpp) ----

    /// One placement for every card: where the panel draws it, or why not, its group and its herdr seat.
    /// Derived afresh on every call; changes nothing.
    std::map<std::string, VisibilityPlacement> visibilityPlacements();

    // ---- The hover gate, the popovers and the jumps (PanelBookkeeping) ----

    /// Ends when the state does: work posted for later holds this to tell whether the state is still there.
    std::weak_ptr<bool> lifetime() const { return alive_; }

    /// How much of a transcript's end the failure sniff reads.
    static constexpr std::size_t failureSniffBytes = 65'536;

    // The driver's own lookup stays visible beside the state's own of the same name.
    using StatusDriver::findSessionId;
    std::optional<std::string> findCard(const std::string& providerSessionId) override;

private:
    friend class AppStateDriverHost;
    friend class PanelBookkeeping;
    /// The clock reference of the longest-waiting card the pill counts, which its time is read from; kept
    /// while the needs-you list stands, since every event asks.
    std::optional<TimePoint> oldestPinnedSince(const std::vector<std::string>& needsYou);
    /// When the pill clock must next tick; absent when the panel shows no time.
    std::optional<TimePoint> nextPillClockTick(TimePoint now);
    void stopPillClock();

    /// The card store over this state's cards, field notices and status driver; defined in AppState.cpp.
    class Cards;
    class Questions;
    /// Mutable: reading the hidden set catches its reader up.
    mutable CardChangeTracker cardChanges_;
    CardTally tally_;

    /// Drops the undo candidate once its archive can no longer be undone; runs after every change of the
    /// cards.
    void withdrawStaleArchiveUndo();
    /// Tells `field`; for the cards, a write that did not say which cards it changed.
    void notify(AppStateField field);
    /// Tells `field` without logging any card as changed.
    void post(AppStateField field);
    void deliverNotifications();
    /// Stores `value` and tells the field's observers, unless it equals the stored one. Defined here, so
    /// every source file of the state instantiates what it uses.
    template <typename Value> void assign(AppStateField field, Value& stored, Value value) {
        if (stored == value)
            return;
        stored = std::move(value);
        notify(field);
    }
    void log(std::string_view category, std::string_view line) override;
    /// A trace line: at debug level, so written only when debug lines are on.
    void traceLog(std::string_view category, std::string_view line);
    bool isHidden(const std::string& sessionId);
    HiddenSessionInputs hiddenSessionInputs(std::set<std::string> pinnedIds) const;
    FrontmostTest defaultFrontmostTest() override;

    VidavClock clock_;
    MainQueue& mainQueue_;
    SettingsBackend& settings_;
    AppStateServices services_;
    StatusEngine statusEngine_;
    /// The cards the status clock may change at its next tick.
    CardIndex::Kind tickCandidateKind_ = 0;

    std::map<ObserverId, Observer> observers_;
    std::map<ObserverId, ChangeObserver> changeObservers_;
    ObserverId nextObserverId_ = 1;
    std::set<AppStateField> pendingNotifications_;
    bool deliveryPosted_ = false;
    /// Posted work checks this before touching the state, so it never outlives the state.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    SessionMap sessions_;
    /// The card of the event being handled as the event came, when it had one: whether it was a Done card,
    /// since the event door takes the seal off before the event's SessionEnd ends it, and the log line says
    /// what went (a card the SessionEnd itself made is not one that ended).
    struct CardBeforeEvent {
        std::string key;
        bool done = false;
        std::optional<std::string> termApp;
    };
    std::optional<CardBeforeEvent> cardBeforeEvent_;
    std::optional<std::string> activeSessionId_;
    std::vector<PermissionRequest> permissionQueue_;
    std::vector<QuestionRequest> questionQueue_;
    std::optional<std::string> engagedPromptId_;
    PromptDraftStore promptDrafts_;
    SessionFileRecords savedRecords_;
    SaveQueue* saves_ = nullptr;
    std::set<std::string> dismissedQuestionPromptIds_;
    std::map<std::string, JumpFailure> jumpFailures_;
    bool limitFilterActive_ = false;
    std::set<LimitNoticePlan::StallKey> limitBoxDismissedStalls_;
    std::map<std::string, PreToolUseRecord> pendingToolUses_;
    ZidizeSurface surface_;
    std::optional<NotchAnimation> surfaceAnimation_;
    std::uint64_t surfaceWrites_ = 0;
    std::map<std::string, ProcessIdentity> exitingSessions_;
    std::map<std::string, TimePoint> modelReadRetryAt_;
    std::set<std::string> dismissedPermissionSessionIds_;
    bool sharesProcessState_ = true;
    int witnessSessionCountSeen_ = -1;
    AgentActivity status_ = AgentActivity::idle;
    std::string primarySource_ = "claude";
    std::int64_t activeSessionCount_ = 0;
    std::int64_t totalSessionCount_ = 0;
    bool claudeDesktopRunning_ = false;
    IdlePanelReason idlePanelReason_ = IdlePanelReason::nothingRunning;
    bool hooksUnreachable_ = false;
    std::set<std::string> focusFinishingSessionIds_;
    std::uint64_t derivedStateRefreshCount_ = 0;
    int derivedRefreshHolds_ = 0;
    bool derivedRefreshDue_ = false;
    std::map<std::string, CancelHandle> settleGraceTasks_;

    std::int64_t pillClockTick_ = 0;
    std::optional<CancelHandle> pillClockTimer_;
    TimePoint pillClockDue_{};
    /// oldestPinnedSince's last answer and the needs-you list generation it was read from.
    std::optional<std::pair<std::uint64_t, std::optional<TimePoint>>> oldestPinned_;
    PanelPins panelPins_ = loadPanelPins(settings_);
    PanelGroupOrder panelGroupOrder_ = PanelGroupOrderStore::load(settings_);
    PanelCardOrder panelCardOrder_ = PanelCardOrderStore::load(settings_);
    PanelCardHomes panelCardHomes_ = PanelCardHomeStore::load(settings_);

    std::vector<AccountMeter> accountMeters_;
    ResolutionCenter::ObserverId resolutionObserver_ = 0;

    static PanelPins loadPanelPins(const SettingsBackend& defaults);

    void reloadPanelArrangement(const SettingsBackend& defaults);
    /// A census list joined the cards: the focus, herdr's names and labels and the derived state follow.
    void censusIntegrated();
    std::optional<CancelHandle> saveTask_;
    std::optional<CancelHandle> focusFinishingTask_;
    std::optional<TimePoint> focusFinishingEnd_;
    void scheduleFocusFinishingEnd(TimePoint now);
    /// When the first change the armed save has not written yet was made.
    std::optional<TimePoint> unsavedSince_;
    /// The previous run's cards, from the sessions file (none when it is missing or unreadable).
    void restoreSessionsFromFile();
    bool savedSessionsRestored_ = false;
    void pruneCreatureRules();

    bool agentEnabled(std::string_view source) const override;

    // ---- The parts, in the order the constructor builds them ----
    // Members end in the reverse order of their declaration, so each part ends before every part it was built
    // over, and all of them before the state's own fields. A port bound after construction points at a part
    // built later, which ends first: nothing may call it during the teardown (Debug builds check it).

    std::unique_ptr<Cards> cards_;
    std::unique_ptr<AppStatePanel> panel_;
    std::unique_ptr<PanelBookkeeping> bookkeeping_;
    /// When each card's folder was probed, the probes' queue and the folders whose probes landed.
    std::unique_ptr<GitFactsChannel> gitFacts_;
    /// The read tab titles, their fetch and its queue.
    std::unique_ptr<TerminalTabTitleChannel> terminalTabTitles_;
    /// The generations of the cards' title requests and the queue of their reads.
    std::unique_ptr<ProviderTitleChannel> providerTitles_;
    std::unique_ptr<ClaudeHeadlessChannel> claudeHeadless_;
    /// What the application remembers of `codex exec` children and their folds.
    std::unique_ptr<CodexExecChildChannel> codexExecChildren_;
    /// The Claude child sessions, the census's schedule, probe and reads, and which card each census
    /// session lives on.
    std::unique_ptr<ClaudeCensusArea> claude_;
    /// Built over `cards_` in the constructor; every herdr fact of the state is its own.
    std::unique_ptr<HerdrChannel> herdr_;
    std::unique_ptr<ReturningChannel> returning_;
    /// The completion queue and card, the glance indicator and the rotation, with their timers.
    std::unique_ptr<CompletionChannel> completions_;
    /// When each chat or Virare card was last brought back, and the app cards' completions and openings.
    std::unique_ptr<AppCardChannel> appCards_;
    /// Which transcript each card follows and the asks found only in transcripts.
    std::unique_ptr<TranscriptChannel> transcripts_;
    /// What the Codex row sync last read of each parent's rollout.
    std::unique_ptr<CodexSubsessionChannel> codexSubsessions_;
    /// The Cursor subagent passes; they hold nothing of their own.
    std::unique_ptr<CursorSubsessionChannel> cursorSubsessions_;
    std::unique_ptr<Questions> questions_;
    std::unique_ptr<CodexAppThreadChannel> codexAppThreads_;
    std::unique_ptr<CodexAppServerChannel> codexAppServer_;
    /// The merge of found sessions into the cards.
    std::unique_ptr<DiscoveryChannel> discovery_;
    std::unique_ptr<ArchiveChannel> archive_;
    /// The chat and Virare cards, the chats' retirement, the store's reads and the chat window's reports.
    std::unique_ptr<ClaudechatArea> claudechat_;
    std::unique_ptr<ResolutionCenter> resolution_;
    std::unique_ptr<AgentSwitchChannel> agentSwitches_;
    /// The fold of the cards into the needs-you list and the groups, kept between asks.
    std::unique_ptr<PanelFoldChannel> panelFold_;
    /// The account probes in flight and their queue.
    std::unique_ptr<AccountTagChannel> accountTags_;
    std::unique_ptr<CardNameChannel> cardNames_;
    /// The saved cards brought back and the readers of the running Codex processes they are judged by.
    std::unique_ptr<RestoreChannel> restore_;
    /// The trial of restored Codex terminal cards and the process evidence it keeps.
    std::unique_ptr<CodexRestoreProofChannel> codexRestoreProof_;
    /// The sweep's timer, the running applications it was told of and its native-app record readings.
    std::unique_ptr<CleanupSweepChannel> cleanupSweep_;
    /// The Codex command-line questions' host, the start of their controller and the sample question.
    std::unique_ptr<CodexCLIQuestionChannel> codexCLIQuestions_;
    /// The settle, failure and reminder observers; their pending checks end with the state.
    std::unique_ptr<AttentionObservers> attention_;
    /// The view of this state the process tracker works through.
    std::unique_ptr<ProcessTrackingHost> processTrackingHost_;
    std::unique_ptr<SessionDiscoveryHost> discoveryHost_;
};

} // namespace vidav
