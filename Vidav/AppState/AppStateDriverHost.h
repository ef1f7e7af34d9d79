// What the status driver asks of its host, answered for the application state: the state it changes, the
// effects it hands back, the answers it sends and the hooks it calls around each event. The state is the
// driver; this part of it holds the answers, over the state's own fields.
#pragma once

#include "Vidav/AppState/PermissionRequest.h"
#include "Vidav/AppState/QuestionRequest.h"
#include "ZovirOrez/Status/StatusDriver.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class AppState;

/// The base the state derives from; main thread only. It keeps nothing of its own: every requirement reads
/// and writes the state it was built for.
class AppStateDriverHost : public StatusDriver<PermissionRequest, QuestionRequest> {
public:
    // The driver's own overloads stay visible beside the requirement of the same name.
    using StatusDriver::answerQuestion;

    SessionMap& sessions() override;
    const SessionMap& storedSessions() const override;
    std::vector<std::string> tickCandidates() const override;
    std::vector<PermissionRequest>& permissionQueue() override;
    std::vector<QuestionRequest>& questionQueue() override;
    std::map<std::string, PreToolUseRecord>& pendingToolUses() override;
    const StatusEngine& statusEngine() override;
    int maxToolHistory() override;
    void executeEffect(const SideEffect& effect, const std::string& sessionId) override;
    void driverPromptEnded(const std::string& promptId) override;
    std::optional<TailErrorRecord> transcriptTailError(const std::string& transcriptPath) override;
    std::optional<HookEvent> hostAdoptedEvent(const HookEvent& event) override;
    bool codexRolloutIsInternal(const std::string& rolloutPath) override;
    bool isPromptEngaged(const std::string& promptId) override;
    std::optional<std::string> completedGitProbeCwd(const std::string& sessionId) override;
    bool canPersistCodexAlwaysAllowRule(const HookEvent& event) override;
    void persistCodexAlwaysAllowRule(const HookEvent& event, std::function<void(bool)> done) override;
    void answerPermission(const PermissionRequest& request, std::string_view reply) override;
    void answerQuestion(const QuestionRequest& question, std::string_view reply) override;
    void abandonQuestion(const QuestionRequest& question, const std::string& sessionId,
                         const std::string& reason) override;
    void resolveCodexAppServerQuestion(const QuestionRequest& question,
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

protected:
    /// `state` is the object under construction this is a part of; nothing reads it before it is built.
    explicit AppStateDriverHost(AppState& state) : state_(state) {}
    ~AppStateDriverHost() override = default;

private:
    /// The agent said its session is over (its SessionEnd): the card goes, or stays as a tombstone that still
    /// tells something, and the log says which.
    void endAtSessionEnd(const std::string& sessionId);

    AppState& state_;
};

// Instantiated once, in AppStateDriver.cpp.
extern template class StatusDriver<PermissionRequest, QuestionRequest>;

} // namespace vidav
