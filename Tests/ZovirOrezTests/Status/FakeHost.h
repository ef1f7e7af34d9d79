// A status driver host for tests: real queues of simple requests, settable results, and a record of every
// requirement the driver calls, in order, with its arguments.
#pragma once

#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusReplies.h"

#include "StatusEngineTestSupport.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav::testing {

// What the driver answers when it denies, as the bytes a client reads.
inline const std::string denyBody(StatusReplies::deny);

/// A queued permission ask: an event and its prompt id.
class FakePermission {
public:
    FakePermission(HookEvent event, std::string promptId)
        : event_(std::move(event)), promptId_(std::move(promptId)) {}

    /// A "PermissionRequest" of `sessionId` (absent: no session id) with `extra` merged over the payload.
    static FakePermission make(const std::optional<std::string>& sessionId, std::string promptId,
                               JSONValue extra = JSONValue::object());

    const HookEvent& event() const { return event_; }
    const std::string& promptId() const { return promptId_; }
    const std::optional<std::string>& toolUseId() const { return event_.toolUseId; }
    bool allowsPersistentApproval() const { return allowsPersistentApproval_; }
    void setAllowsPersistentApproval(bool allows) { allowsPersistentApproval_ = allows; }
    bool persistenceFailed() const { return persistenceFailed_; }
    void setPersistenceFailed(bool failed) { persistenceFailed_ = failed; }

private:
    HookEvent event_;
    std::string promptId_;
    bool allowsPersistentApproval_ = false;
    bool persistenceFailed_ = false;
};

/// Which channel owes a question's answer.
enum class FakeQuestionChannel { hook, codexAppServer, codexCLI };

class FakeQuestion {
public:
    FakeQuestion(HookEvent event, std::string promptId,
                 FakeQuestionChannel channel = FakeQuestionChannel::hook, bool isFromPermission = false);

    /// A "Notification" question of `sessionId` (absent: no session id) with `extra` merged over the payload.
    static FakeQuestion make(const std::optional<std::string>& sessionId, std::string promptId,
                             FakeQuestionChannel channel = FakeQuestionChannel::hook,
                             bool isFromPermission = false, JSONValue extra = JSONValue::object());

    const HookEvent& event() const { return event_; }
    const std::string& promptId() const { return promptId_; }
    const QuestionPayload& question() const { return question_; }
    const std::optional<AskUserQuestionState>& askUserQuestionState() const { return askUserQuestionState_; }
    bool isFromPermission() const { return isFromPermission_; }
    bool isCodexAppServer() const { return channel_ == FakeQuestionChannel::codexAppServer; }
    bool isCodexCLI() const { return channel_ == FakeQuestionChannel::codexCLI; }

    void setQuestion(QuestionPayload question) { question_ = std::move(question); }
    void setAskUserQuestionState(std::optional<AskUserQuestionState> state) {
        askUserQuestionState_ = std::move(state);
    }

private:
    HookEvent event_;
    std::string promptId_;
    QuestionPayload question_;
    std::optional<AskUserQuestionState> askUserQuestionState_;
    FakeQuestionChannel channel_;
    bool isFromPermission_;
};

/// The host the driver's tests run against. Its state is public: a test sets the cards and queues up, runs a
/// driver operation, then reads `calls` and the state.
///
/// `calls` holds one line per requirement call from slot 7 on (reads of the state are not recorded), written
/// "name(arg, arg)": texts as they stand, an absent value as "nil", a request by its prompt id, an event as
/// "<event name>@<session id>", an effect by `describe`, a reply by its bytes, e.g.
/// `answerPermission(conn:1, {"hookSpecificOutput":…})`, `driverLog(permission deny …, appState)`,
/// `executeEffect(removeSession(s1), s1)`, `driverRefresh()`.
///
/// A second answer to the same request fails the test: `answerPermission` per permission, and per question
/// `answerQuestion` (hook questions only), `resolveCodexAppServerQuestion` and the three Codex command-line
/// requirements. `abandonQuestion` runs the standard per-channel rule (`abandonQuestionOnItsChannel`), so its
/// nested calls follow it in the record, unless `abandonsOnChannels` is false.
class FakeHost final : public StatusDriver<FakePermission, FakeQuestion> {
public:
    explicit FakeHost(const TestClock& clock, StatusConstants constants = StatusConstants::standard);

    // The driver's one-text answer shares its name with the requirement that writes a question's reply.
    using StatusDriver::answerQuestion;

    // State.
    SessionMap cards;
    std::vector<FakePermission> permissions;
    std::vector<FakeQuestion> questions;
    std::map<std::string, PreToolUseRecord> toolUses;
    StatusEngine engine;
    int toolHistoryCap = 20;

    // Results of the requirements that return one.
    std::map<std::string, TailErrorRecord> tailErrorsByPath;
    /// What `hostAdoptedEvent` returns; absent keeps every event.
    std::function<std::optional<HookEvent>(const HookEvent&)> adoptEvent;
    std::set<std::string> internalRolloutPaths;
    std::set<std::string> engagedPromptIds;
    std::map<std::string, std::string> completedGitProbeCwds;
    bool canPersistCodexRule = false;
    bool persistCodexRuleSucceeds = true;
    /// When set, a rule's write is held here until the test hands its result back, as the installer's queue
    /// would later; otherwise the result comes back before the call returns.
    bool holdCodexRuleWrites = false;
    std::vector<std::function<void(bool)>> heldCodexRuleWrites;

    // Reactions, run after the call is recorded.
    std::function<void(const SideEffect&, const std::string&)> onExecuteEffect;
    std::function<void(const HookEvent&)> onHandleEvent;
    std::function<void(const std::string&)> onPromptEnded;
    bool abandonsOnChannels = true;

    std::vector<std::string> calls;
    /// Prompt ids answered so far, by kind.
    std::set<std::string> answeredPermissionIds;
    std::set<std::string> answeredQuestionIds;

    /// The recorded calls of one requirement, in order.
    std::vector<std::string> callsTo(std::string_view name) const;
    /// A card minted at the clock's time under `sessionId`.
    SessionSnapshot& addCard(const std::string& sessionId, std::string source = "claude");
    /// The prompt ids of a queue, head first.
    std::vector<std::string> permissionIds() const;
    std::vector<std::string> questionIds() const;

    SessionMap& sessions() override { return cards; }
    const SessionMap& storedSessions() const override { return cards; }
    std::vector<std::string> tickCandidates() const override {
        std::vector<std::string> keys;
        for (const auto& [key, card] : cards)
            if (engine.tickMayAct(card))
                keys.push_back(key);
        return keys;
    }
    std::vector<FakePermission>& permissionQueue() override { return permissions; }
    std::vector<FakeQuestion>& questionQueue() override { return questions; }
    std::map<std::string, PreToolUseRecord>& pendingToolUses() override { return toolUses; }
    const StatusEngine& statusEngine() override { return engine; }
    int maxToolHistory() override { return toolHistoryCap; }

    void executeEffect(const SideEffect& effect, const std::string& sessionId) override;
    void handleEvent(const HookEvent& event) override;
    void driverPromptEnded(const std::string& promptId) override;
    std::optional<TailErrorRecord> transcriptTailError(const std::string& transcriptPath) override;
    std::optional<HookEvent> hostAdoptedEvent(const HookEvent& event) override;
    bool codexRolloutIsInternal(const std::string& rolloutPath) override;
    bool isPromptEngaged(const std::string& promptId) override;
    std::optional<std::string> completedGitProbeCwd(const std::string& sessionId) override;
    bool canPersistCodexAlwaysAllowRule(const HookEvent& event) override;
    void persistCodexAlwaysAllowRule(const HookEvent& event, std::function<void(bool)> done) override;
    void answerPermission(const FakePermission& request, std::string_view reply) override;
    void answerQuestion(const FakeQuestion& question, std::string_view reply) override;
    void abandonQuestion(const FakeQuestion& question, const std::string& sessionId,
                         const std::string& reason) override;
    void resolveCodexAppServerQuestion(const FakeQuestion& question,
                                       const std::optional<StatusDriverAnswers>& answers) override;
    void codexCLISubmit(const StatusDriverAnswers& answers, const std::string& promptId) override;
    void codexCLIReturnToCodex(const std::string& promptId) override;
    void codexCLIAbandon(const std::string& promptId) override;
    void driverMonitorSession(const std::string& sessionId) override;
    void driverWithdrawStandaloneCodexSubagentCard(const HookEvent& event,
                                                   const std::string& parentKey) override;
    void repairProviderIdentityIfContradicted(const HookEvent& event) override;
    void driverHumanPromptArrived(const std::string& sessionId) override;
    void driverEventReduced(const HookEvent& event, const std::string& sessionId,
                            const std::string& normalizedEventName,
                            const std::optional<std::string>& cwdBeforeReduce) override;
    void driverEventWillRunEffects(const HookEvent& event, const std::string& sessionId) override;
    void driverEventLanded(const HookEvent& event, const std::string& sessionId,
                           bool cardMintedByThisEvent) override;
    void driverEventDone(const HookEvent& event, const std::string& sessionId,
                         const std::string& normalizedEventName) override;
    void driverRepointActiveSession(const std::string& ifItWas) override;
    void bindDraftKey(const std::string& promptId, const std::string& sessionId, PromptKind kind,
                      const HookEvent& event, const std::vector<std::string>& questionTexts, bool isSecret,
                      const std::optional<std::string>& nativeDiscriminator) override;
    void clearPromptEngagement(const std::string& promptId) override;
    void driverFirstAskQueued(PromptKind kind, const std::string& sessionId, const HookEvent& event) override;
    void driverQuestionDismissed(bool dismissed, const std::string& promptId) override;
    void driverSessionLeavingSurface(const std::string& sessionId) override;
    void driverCarryForeignAsks(const std::string& leavingCardId) override;
    void driverSessionRemoved(const std::string& sessionId) override;
    void driverShowNextPending() override;
    void driverPermissionHeadLeft() override;
    void driverRefresh() override;
    void driverPermissionsDrained(const std::string& sessionId) override;
    void driverLog(const std::string& line, StatusDriverLogCategory category) override;
    void driverCardScopeOpened(const std::string& sessionId) override;
    void driverCardScopeClosed() override;

private:
    void record(std::string_view name, const std::vector<std::string>& arguments);
    void noteQuestionAnswered(const std::string& promptId);

    TestClock clock_;
};

/// How the record writes an event: "<event name>@<session id or nil>".
std::string describeEvent(const HookEvent& event);

} // namespace vidav::testing

// Instantiated once, in FakeHost.cpp.
extern template class vidav::StatusDriver<vidav::testing::FakePermission, vidav::testing::FakeQuestion>;
