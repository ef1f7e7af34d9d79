// The panel's roles over the application state: what the views read of the cards, how they answer the asks,
// act on a card, arrange the panel and jump. Each role is the state's own field or a channel the state holds;
// the views and their tests are given this, never the state.
#pragma once

#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/PanelState.h"
#include "Vidav/Card/ArchiveChannel.h"
#include "Vidav/Card/CardNameChannel.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/Visibility/CompletionChannel.h"

#include <utility>

namespace vidav {

/// Main thread only, like the state it reads. Built by the state over itself, for as long as it lives.
class AppStatePanel final : public PanelState {
public:
    explicit AppStatePanel(AppState& state) : state_(state) {}

    // ---- The cards read (PanelCardReads) ----

    ObserverId addObserver(Observer observer) override { return state_.addObserver(std::move(observer)); }
    void removeObserver(ObserverId id) override { state_.removeObserver(id); }
    ObserverId addChangeObserver(ChangeObserver observer) override {
        return state_.addChangeObserver(std::move(observer));
    }
    void removeChangeObserver(ObserverId id) override { state_.removeChangeObserver(id); }
    const SessionMap& cards() const override { return state_.cards(); }
    TimePoint now() const override { return state_.now(); }
    std::int64_t activeSessionCount() const override { return state_.activeSessionCount(); }
    std::int64_t totalSessionCount() const override { return state_.totalSessionCount(); }
    AgentActivity status() const override { return state_.status(); }
    IdlePanelReason idlePanelReason() const override { return state_.idlePanelReason(); }
    bool hooksUnreachable() const override { return state_.hooksUnreachable(); }
    PillDisplay collapsedPill(TimePoint now) override { return state_.collapsedPill(now); }
    bool glanceCompletionActive() const override { return state_.completions().glanceCompletionActive(); }
    const std::string& primarySource() const override { return state_.primarySource(); }
    const std::optional<std::string>& rotatingSessionId() const override {
        return state_.completions().rotatingSessionId();
    }
    const std::set<std::string>& focusFinishingSessionIds() const override {
        return state_.focusFinishingSessionIds();
    }
    const std::vector<AccountMeter>& accountMeters() const override { return state_.accountMeters(); }
    std::set<std::string> pendingSessionIds(const std::set<std::string>& sealed,
                                            TimePoint now) const override {
        return state_.pendingSessionIds(sealed, now);
    }
    bool sessionIsPending(const std::string& sessionId, bool sealed, TimePoint now) const override {
        return state_.sessionIsPending(sessionId, sealed, now);
    }
    std::set<std::string> markedOnPanelIds(const std::set<std::string>& hidden) const override {
        return state_.markedOnPanelIds(hidden);
    }
    std::set<std::string> hiddenSessionIds() const override { return state_.hiddenSessionIds(); }
    std::optional<std::string> firstDrawableSessionKey() const override {
        return state_.firstDrawableSessionKey();
    }
    std::optional<std::string> resolvedSessionName(const std::string& sessionId) const override {
        return state_.resolvedSessionName(sessionId);
    }
    const std::map<std::string, std::string>& sessionPaneNames() const override {
        return state_.herdr().sessionPaneNames();
    }
    const std::map<std::string, std::string>& sessionWorkspaceLabels() const override {
        return state_.herdr().sessionWorkspaceLabels();
    }
    std::optional<AccountTagWords> accountTagWords(const std::string& sessionId) const override {
        return state_.accountTags().accountTagWords(sessionId);
    }
    std::optional<std::string> childTaskWaitHintKey(const std::string& sessionId) const override {
        return state_.childTaskWaitHintKey(sessionId);
    }
    std::optional<std::string>
    claudechatPermissionAnswerHintKey(const std::string& sessionId) const override {
        return state_.claudechatPermissionAnswerHintKey(sessionId);
    }
    std::optional<std::string> claudeAgentListAnswerHintKey(const std::string& sessionId) const override {
        return state_.claudeCensusCarriers().answerHintKey(sessionId);
    }
    bool codexWaitIsAnsweredInChatGPT(const std::string& sessionId) const override {
        return state_.codexAppThreads().waitIsAnsweredInChatGPT(sessionId);
    }
    ResolutionCenter& resolution() override { return state_.resolution(); }
    const ResolutionCenter& resolution() const override { return state_.resolution(); }
    std::shared_ptr<SoundManager> soundManager() const override { return state_.services().sounds; }
    std::shared_ptr<TerminalVisibility> terminalVisibility() const override {
        return state_.services().terminals;
    }

    // ---- The prompt answers (PanelPromptAnswers) ----

    const std::vector<PermissionRequest>& permissions() const override { return state_.permissions(); }
    const std::vector<QuestionRequest>& questions() const override { return state_.questions(); }
    std::optional<std::string> questionBarName(const std::string& sessionId) const override {
        return state_.questionBarName(sessionId);
    }
    bool codexQuestionOffersBackgroundNote(const std::string& promptId) const override {
        return state_.codexAppThreads().questionOffersBackgroundNote(promptId);
    }
    bool codexCLIHasUsableQuestion(const std::string& sessionId) const override {
        return state_.codexCLIQuestions().hasUsableQuestion(sessionId);
    }
    const CodexQuestionController* codexQuestionController() const override {
        return state_.codexCLIQuestions().controller();
    }
    std::optional<std::string> visiblePromptId(const ZidizeSurface& on) const override {
        return state_.visiblePromptId(on);
    }
    const QuestionRequest* visibleQuestion(const std::string& sessionId) const override {
        return state_.visibleQuestion(sessionId);
    }
    const std::optional<std::string>& engagedPromptId() const override { return state_.engagedPromptId(); }
    void setEngagedPromptId(std::optional<std::string> promptId) override {
        state_.setEngagedPromptId(std::move(promptId));
    }
    void markPromptEngaged(const std::string& promptId) override { state_.markPromptEngaged(promptId); }
    const std::optional<QuestionPayload>& previewQuestionPayload() const override {
        return state_.codexCLIQuestions().previewQuestionPayload();
    }
    PromptDraftStore& promptDrafts() override { return state_.promptDrafts(); }
    void approvePermission(bool always, const std::optional<std::string>& promptId) override {
        state_.approvePermission(always, promptId);
    }
    void denyPermission(const std::optional<std::string>& promptId) override {
        state_.denyPermission(promptId);
    }
    void dismissPermissionPrompt() override { state_.dismissPermissionPrompt(); }
    void answerQuestion(const std::string& text, const std::optional<std::string>& promptId) override {
        state_.answerQuestion(text, promptId);
    }
    void answerQuestionMulti(const StatusDriverAnswerPairs& pairs,
                             const std::optional<std::string>& promptId) override {
        state_.answerQuestionMulti(pairs, promptId);
    }
    void skipQuestion(const std::optional<std::string>& promptId) override { state_.skipQuestion(promptId); }
    void dismissQuestionPrompt(const std::optional<std::string>& promptId) override {
        state_.dismissQuestionPrompt(promptId);
    }

    // ---- The card actions (PanelCardActions) ----

    void acknowledgeCardClick(const std::string& sessionId) override {
        state_.acknowledgeCardClick(sessionId);
    }
    bool toggleCardDone(const std::string& sessionId) override { return state_.toggleCardDone(sessionId); }
    void dismissNeedsYou(const std::string& sessionId) override { state_.dismissNeedsYou(sessionId); }
    void vetoEvidenceSeal(const std::string& sessionId) override { state_.vetoEvidenceSeal(sessionId); }
    void removeSession(const std::string& sessionId, StatusRemovalReason reason) override {
        state_.removeSession(sessionId, reason);
    }
    void commitRename(const std::string& sessionId, std::string_view text,
                      SettingsBackend& defaults) override {
        state_.cardNames().commitRename(sessionId, text, defaults);
    }
    std::optional<ArchiveUndoOffer> archiveSession(const std::string& sessionId) override {
        return state_.archive().archive(sessionId);
    }
    void setArchiveUndoCandidate(std::optional<ArchiveUndoOffer> offer) override {
        state_.archive().setCandidate(std::move(offer));
    }
    std::optional<ArchiveUndoOffer> archiveUndoOffer() const override { return state_.archive().offer(); }
    void offerArchiveUndo(const std::optional<ArchiveUndoOffer>& offer) override {
        state_.archive().offerUndo(offer);
    }
    void undoLastArchive() override { state_.archive().undoLast(); }
    std::vector<ArchivedRow> archivedRows() const override { return state_.archive().rows(); }
    std::size_t archivedRowCount() const override { return state_.archive().rowCount(); }
    bool restoreArchivedSession(const std::string& sessionId) override {
        return state_.archive().restore(sessionId);
    }
    void removeArchivedSession(const std::string& sessionId) override {
        state_.archive().removeArchived(sessionId);
    }
    void parkSession(const std::string& sessionId) override { state_.archive().park(sessionId); }
    void unparkSession(const std::string& sessionId) override { state_.archive().unpark(sessionId); }
    void moveSessionRest(const std::string& sessionId, SessionRestPhase phase) override {
        state_.archive().moveRest(sessionId, phase);
    }
    void scheduleSave() override { state_.scheduleSave(); }
    void refreshDerivedState(TimePoint now) override { state_.refreshDerivedState(now); }

    // ---- The arrangement and popovers (PanelArrangement) ----

    const ZidizeSurface& surface() const override { return state_.surface(); }
    void setSurface(ZidizeSurface surface, std::optional<NotchAnimation> animation = std::nullopt) override {
        state_.setSurface(std::move(surface), animation);
    }
    const std::optional<std::string>& activeSessionId() const override { return state_.activeSessionId(); }
    void setActiveSessionId(std::optional<std::string> id) override {
        state_.setActiveSessionId(std::move(id));
    }
    std::vector<std::string> refreshGitFactsOnPanelExpand(TimePoint now) override {
        return state_.gitFacts().refreshOnPanelExpand(now);
    }
    const PanelPins& panelPins() const override { return state_.panelPins(); }
    void setPanelPins(PanelPins pins) override { state_.setPanelPins(std::move(pins)); }
    std::optional<std::string> pinKey(const std::string& sessionId) const override {
        return state_.pinKey(sessionId);
    }
    std::string pinKey(const std::string& sessionId, const SessionSnapshot& session) const override {
        return state_.pinKey(sessionId, session);
    }
    const PanelCardHomes& panelCardHomes() const override { return state_.panelCardHomes(); }
    const PanelGroups& panelGroups(const std::set<std::string>& hidden) override {
        return state_.panelGroups(hidden);
    }
    void setPanelGroupOrder(PanelGroupOrder order) override { state_.setPanelGroupOrder(std::move(order)); }
    void moveCard(const std::string& sessionId, const std::string& key, const std::string& from,
                  const std::string& to, std::optional<std::size_t> seat,
                  const std::vector<std::string>& amongDrawn, SettingsBackend& defaults) override {
        state_.moveCard(sessionId, key, from, to, seat, amongDrawn, defaults);
    }
    void releaseCardHome(const std::string& sessionId, SettingsBackend& defaults) override {
        state_.releaseCardHome(sessionId, defaults);
    }
    bool limitFilterActive() const override { return state_.limitFilterActive(); }
    void toggleLimitFilter() override { state_.toggleLimitFilter(); }
    const std::set<LimitNoticePlan::StallKey>& limitBoxDismissedStalls() const override {
        return state_.limitBoxDismissedStalls();
    }
    void dismissLimitNotice(const LimitNoticePlan& plan) override { state_.dismissLimitNotice(plan); }
    void cancelCompletionQueue() override { state_.completions().cancelCompletionQueue(); }
    bool completionHasBeenEntered() const override { return state_.completions().completionHasBeenEntered(); }
    void setCompletionHasBeenEntered(bool entered) override {
        state_.completions().setCompletionHasBeenEntered(entered);
    }
    bool deferCollapseOnMouseLeave() const override {
        return state_.completions().deferCollapseOnMouseLeave();
    }
    void setDeferCollapseOnMouseLeave(bool defer) override {
        state_.completions().setDeferCollapseOnMouseLeave(defer);
    }
    void recordHoverGate(const std::string& decision, bool hovering, const std::string& detail) override {
        state_.bookkeeping().recordHoverGate(decision, hovering, detail);
    }
    const std::set<PanelPopover>& panelPopoversOpen() const override {
        return state_.bookkeeping().panelPopoversOpen();
    }
    void panelPopoverDidOpen(PanelPopover popover) override {
        state_.bookkeeping().panelPopoverDidOpen(std::move(popover));
    }
    void panelPopoverDidClose(const PanelPopover& popover) override {
        state_.bookkeeping().panelPopoverDidClose(popover);
    }

    // ---- The jumps (PanelJumps) ----

    bool canJumpFromNativeListCard(const std::string& sessionId) const override {
        return state_.claudeCensusCarriers().canJump(sessionId);
    }
    std::uint64_t beginJump() override { return state_.bookkeeping().beginJump(); }
    std::uint64_t jumpGeneration() const override { return state_.bookkeeping().jumpGeneration(); }
    const std::map<std::string, JumpFailure>& jumpFailures() const override { return state_.jumpFailures(); }
    void recordJumpOutcome(const JumpOutcome& outcome, const std::string& sessionId, bool wasRetry) override {
        state_.bookkeeping().recordJumpOutcome(outcome, sessionId, wasRetry);
    }
    void dismissJumpFailure(const std::string& sessionId) override {
        state_.bookkeeping().dismissJumpFailure(sessionId);
    }
    const std::set<std::string>& dismissedJumpFailureSessionIDs() const override {
        return state_.bookkeeping().dismissedJumpFailureSessionIDs();
    }
    std::weak_ptr<bool> lifetime() const override { return state_.lifetime(); }

private:
    AppState& state_;
};

} // namespace vidav
