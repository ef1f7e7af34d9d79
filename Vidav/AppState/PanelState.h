// What the panel's views and controllers read of the application state and ask of it: the cards, the two
// ask queues, what the zidize presents, the panel's arrangement, and the user's actions on them. The views
// hold this and not the whole state, so what they may touch is written down here; the application state
// is the one implementation.
#pragma once

#include "Vidav/AppState/PanelChangeSet.h"
#include "Vidav/AppState/PanelPopover.h"
#include "Vidav/AppState/PermissionRequest.h"
#include "Vidav/AppState/QuestionRequest.h"
#include "Vidav/Card/ArchiveUndoOffer.h"
#include "Vidav/Card/ArchivedRow.h"
#include "Vidav/CardStore/AppStateField.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/AccountTag.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionList/LimitNoticePlan.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/SessionList/PanelPins.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Status/StatusDriverRequests.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"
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
#include <vector>

namespace vidav {

class CodexQuestionController;
class PromptDraftStore;
class ResolutionCenter;
class SettingsBackend;
class SoundManager;
class TerminalVisibility;

/// Main thread only, like the state behind it.
class PanelState {
public:
    using Observer = std::function<void(AppStateField)>;
    using ChangeObserver = std::function<void(const PanelChangeSet&)>;
    using ObserverId = std::uint64_t;

    /// The session an ask belongs to: its event's session id, or "default" for an event that names none.
    static std::string requestSessionId(const HookEvent& event) {
        return event.sessionId.value_or("default");
    }

    // ---- Observing ----

    /// Told after a change, once per changed field, on the main queue's next turn.
    virtual ObserverId addObserver(Observer observer) = 0;
    virtual void removeObserver(ObserverId id) = 0;
    /// Told once per delivery, on the main queue's next turn after a change, of every field that changed and
    /// which cards: what a view listens to.
    virtual ObserverId addChangeObserver(ChangeObserver observer) = 0;
    virtual void removeChangeObserver(ObserverId id) = 0;

    // ---- Cards, asks and the surface ----

    virtual const SessionMap& cards() const = 0;
    virtual TimePoint now() const = 0;
    virtual const std::vector<PermissionRequest>& permissions() const = 0;
    virtual const std::vector<QuestionRequest>& questions() const = 0;
    virtual const ZidizeSurface& surface() const = 0;
    virtual void setSurface(ZidizeSurface surface,
                            std::optional<NotchAnimation> animation = std::nullopt) = 0;
    virtual const std::optional<std::string>& activeSessionId() const = 0;
    virtual void setActiveSessionId(std::optional<std::string> id) = 0;
    virtual std::int64_t activeSessionCount() const = 0;
    virtual std::int64_t totalSessionCount() const = 0;
    /// The panel's overall status: the most urgent of the cards'.
    virtual AgentActivity status() const = 0;
    virtual IdlePanelReason idlePanelReason() const = 0;
    virtual bool hooksUnreachable() const = 0;
    /// What the collapsed pill shows at `now`.
    virtual PillDisplay collapsedPill(TimePoint now) = 0;
    virtual bool glanceCompletionActive() const = 0;
    virtual const std::string& primarySource() const = 0;
    virtual const std::optional<std::string>& rotatingSessionId() const = 0;
    virtual const std::set<std::string>& focusFinishingSessionIds() const = 0;
    virtual const std::map<std::string, JumpFailure>& jumpFailures() const = 0;
    virtual const std::vector<AccountMeter>& accountMeters() const = 0;
    virtual std::set<std::string> pendingSessionIds(const std::set<std::string>& sealed,
                                                    TimePoint now) const = 0;
    /// Whether the card rests pending at `now`, sealed done or not: one card of `pendingSessionIds`.
    virtual bool sessionIsPending(const std::string& sessionId, bool sealed, TimePoint now) const = 0;
    virtual std::set<std::string> markedOnPanelIds(const std::set<std::string>& hidden) const = 0;
    virtual std::set<std::string> hiddenSessionIds() const = 0;
    virtual std::optional<std::string> firstDrawableSessionKey() const = 0;

    // ---- What a card shows ----

    virtual std::optional<std::string> resolvedSessionName(const std::string& sessionId) const = 0;
    /// The card's name for the question bar: never a bare folder leaf.
    virtual std::optional<std::string> questionBarName(const std::string& sessionId) const = 0;
    virtual const std::map<std::string, std::string>& sessionPaneNames() const = 0;
    virtual const std::map<std::string, std::string>& sessionWorkspaceLabels() const = 0;
    virtual bool canJumpFromNativeListCard(const std::string& sessionId) const = 0;
    /// The words of the card's account tag; none while its account is not unambiguous.
    virtual std::optional<AccountTagWords> accountTagWords(const std::string& sessionId) const = 0;
    virtual std::optional<std::string> childTaskWaitHintKey(const std::string& sessionId) const = 0;
    virtual std::optional<std::string>
    claudechatPermissionAnswerHintKey(const std::string& sessionId) const = 0;
    virtual std::optional<std::string> claudeAgentListAnswerHintKey(const std::string& sessionId) const = 0;
    virtual bool codexWaitIsAnsweredInChatGPT(const std::string& sessionId) const = 0;
    virtual bool codexQuestionOffersBackgroundNote(const std::string& promptId) const = 0;
    virtual bool codexCLIHasUsableQuestion(const std::string& sessionId) const = 0;
    virtual const CodexQuestionController* codexQuestionController() const = 0;
    virtual ResolutionCenter& resolution() = 0;
    virtual const ResolutionCenter& resolution() const = 0;
    virtual std::shared_ptr<SoundManager> soundManager() const = 0;
    virtual std::shared_ptr<TerminalVisibility> terminalVisibility() const = 0;

    // ---- The prompt bars ----

    virtual std::optional<std::string> visiblePromptId(const ZidizeSurface& on) const = 0;
    virtual const QuestionRequest* visibleQuestion(const std::string& sessionId) const = 0;
    virtual const std::optional<std::string>& engagedPromptId() const = 0;
    virtual void setEngagedPromptId(std::optional<std::string> promptId) = 0;
    virtual void markPromptEngaged(const std::string& promptId) = 0;
    virtual const std::optional<QuestionPayload>& previewQuestionPayload() const = 0;
    virtual PromptDraftStore& promptDrafts() = 0;
    virtual void approvePermission(bool always, const std::optional<std::string>& promptId) = 0;
    virtual void denyPermission(const std::optional<std::string>& promptId) = 0;
    virtual void dismissPermissionPrompt() = 0;
    virtual void answerQuestion(const std::string& text, const std::optional<std::string>& promptId) = 0;
    virtual void answerQuestionMulti(const StatusDriverAnswerPairs& pairs,
                                     const std::optional<std::string>& promptId) = 0;
    virtual void skipQuestion(const std::optional<std::string>& promptId) = 0;
    virtual void dismissQuestionPrompt(const std::optional<std::string>& promptId) = 0;

    // ---- Card actions ----

    virtual void acknowledgeCardClick(const std::string& sessionId) = 0;
    virtual bool toggleCardDone(const std::string& sessionId) = 0;
    virtual void dismissNeedsYou(const std::string& sessionId) = 0;
    virtual void dismissJumpFailure(const std::string& sessionId) = 0;
    virtual void vetoEvidenceSeal(const std::string& sessionId) = 0;
    virtual void removeSession(const std::string& sessionId, StatusRemovalReason reason) = 0;
    virtual void commitRename(const std::string& sessionId, std::string_view text,
                              SettingsBackend& defaults) = 0;
    virtual std::optional<ArchiveUndoOffer> archiveSession(const std::string& sessionId) = 0;
    virtual void setArchiveUndoCandidate(std::optional<ArchiveUndoOffer> offer) = 0;
    virtual std::optional<ArchiveUndoOffer> archiveUndoOffer() const = 0;
    virtual void offerArchiveUndo(const std::optional<ArchiveUndoOffer>& offer) = 0;
    virtual void undoLastArchive() = 0;
    virtual std::vector<ArchivedRow> archivedRows() const = 0;
    virtual std::size_t archivedRowCount() const = 0;
    virtual bool restoreArchivedSession(const std::string& sessionId) = 0;
    virtual void removeArchivedSession(const std::string& sessionId) = 0;
    virtual void parkSession(const std::string& sessionId) = 0;
    virtual void unparkSession(const std::string& sessionId) = 0;
    virtual void moveSessionRest(const std::string& sessionId, SessionRestPhase phase) = 0;
    virtual void scheduleSave() = 0;
    virtual void refreshDerivedState(TimePoint now) = 0;
    virtual std::vector<std::string> refreshGitFactsOnPanelExpand(TimePoint now) = 0;

    // ---- Jumps ----

    /// A jump begins: the generation goes up by one. Returns the new generation.
    virtual std::uint64_t beginJump() = 0;
    virtual std::uint64_t jumpGeneration() const = 0;
    /// The cards whose jump failure banner the user closed since the last jump began.
    virtual const std::set<std::string>& dismissedJumpFailureSessionIDs() const = 0;
    /// Sets the card's failure from the outcome (a failure) or clears it (anything else).
    virtual void recordJumpOutcome(const JumpOutcome& outcome, const std::string& sessionId,
                                   bool wasRetry) = 0;
    /// Ends when the state does: work posted for later holds this to tell whether the state is still there.
    virtual std::weak_ptr<bool> lifetime() const = 0;

    // ---- The panel's arrangement ----

    virtual const PanelPins& panelPins() const = 0;
    virtual void setPanelPins(PanelPins pins) = 0;
    virtual std::optional<std::string> pinKey(const std::string& sessionId) const = 0;
    virtual std::string pinKey(const std::string& sessionId, const SessionSnapshot& session) const = 0;
    virtual const PanelCardHomes& panelCardHomes() const = 0;
    virtual const PanelGroups& panelGroups(const std::set<std::string>& hidden) = 0;
    virtual void setPanelGroupOrder(PanelGroupOrder order) = 0;
    /// A card drop: `seat` among `amongDrawn` (card ids in the target group), or last when absent.
    virtual void moveCard(const std::string& sessionId, const std::string& key, const std::string& from,
                          const std::string& to, std::optional<std::size_t> seat,
                          const std::vector<std::string>& amongDrawn, SettingsBackend& defaults) = 0;
    virtual void releaseCardHome(const std::string& sessionId, SettingsBackend& defaults) = 0;
    virtual bool limitFilterActive() const = 0;
    virtual void toggleLimitFilter() = 0;
    virtual const std::set<LimitNoticePlan::StallKey>& limitBoxDismissedStalls() const = 0;
    virtual void dismissLimitNotice(const LimitNoticePlan& plan) = 0;

    // ---- Completions, hover and popovers ----

    virtual void cancelCompletionQueue() = 0;
    virtual bool completionHasBeenEntered() const = 0;
    virtual void setCompletionHasBeenEntered(bool entered) = 0;
    virtual bool deferCollapseOnMouseLeave() const = 0;
    virtual void setDeferCollapseOnMouseLeave(bool defer) = 0;
    virtual void recordHoverGate(const std::string& decision, bool hovering, const std::string& detail) = 0;
    virtual const std::set<PanelPopover>& panelPopoversOpen() const = 0;
    virtual void panelPopoverDidOpen(PanelPopover popover) = 0;
    virtual void panelPopoverDidClose(const PanelPopover& popover) = 0;

protected:
    PanelState() = default;
    PanelState(const PanelState&) = delete;
    PanelState& operator=(const PanelState&) = delete;
    ~PanelState() = default;
};

} // namespace vidav
