// The application's owner of Codex command-line questions: it follows the "codexCLIAnswersEnabled" switch,
// runs the question coordinator over Codex's control socket, projects each question onto the Codex card of
// its thread and into the question queue, keeps the waits a rollout shows before the socket delivers the
// question, and writes the answers back. Main thread only.
#pragma once

#include "Vidav/Codex/CodexCLIQuestionsHost.h"
#include "Vidav/Codex/CodexIntegration.h"

#include <tsl/ordered_map.h>

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace vidav {

class CodexCLIQuestionsSocketController final : public CodexCLIQuestionsController {
public:
    static constexpr std::string_view enabledKey = "codexCLIAnswersEnabled";
    static constexpr std::string_view questionPrefix = "codex-cli-question:";
    static constexpr std::string_view rolloutPrefix = "codex-cli-rollout:";
    /// The control socket's place under the Codex home.
    static constexpr std::string_view socketRelativePath = "app-server-control/app-server-control.sock";

    /// Starts disabled, without a service.
    CodexCLIQuestionsSocketController(std::weak_ptr<CodexCLIQuestionsHost> host,
                                      CodexCLIQuestionsSetup setup);
    ~CodexCLIQuestionsSocketController() override;
    CodexCLIQuestionsSocketController(const CodexCLIQuestionsSocketController&) = delete;
    CodexCLIQuestionsSocketController& operator=(const CodexCLIQuestionsSocketController&) = delete;

    CodexCLIConnectionState connectionState() const override { return connectionState_; }
    void reconcileEnablement() override;
    void checkConnection() override;
    /// Drops the service and demotes every known question; the records stay.
    void shutdown() override;

    void submit(const std::map<std::string, std::vector<std::string>>& answers,
                const std::string& promptId) override;
    void returnToCodex(const std::string& promptId) override;
    void abandon(const std::string& promptId) override;
    void projectPendingQuestions() override;
    bool ownsSession(const std::string& sessionId) const override;
    void receiveRolloutEvents(const std::vector<CodexQuestionLifecycleEvent>& events,
                              const std::string& sessionId, bool isBackfill,
                              const std::optional<std::string>& legacyCallId) override;
    bool hasUsableQuestion(const std::string& sessionId) const override;
    bool isInteractive(const std::string& promptId) const override;
    const std::set<std::string>& submittingPromptIds() const override { return submitting_; }
    const std::set<std::string>& deliveryUncertainPromptIds() const override { return deliveryUncertain_; }

    /// The service's events; installed as its `onEvent`.
    void receive(const CodexCLIQuestionEvent& event);
    /// Whether the coordinator may join the running thread.
    bool canResumeThread(const std::string& threadID) const;

    bool enabled() const { return enabled_; }
    /// The service in use, for diagnostics and tests; null while disabled.
    const CodexCLIQuestionService* service() const { return service_.get(); }
    /// The card a prompt was projected onto.
    std::optional<std::string> projectedSession(const std::string& promptId) const;
    /// The prompt ids of the questions not yet retired, in arrival order.
    std::vector<std::string> knownPromptIds() const;
    /// The prompt of the card's rollout wait for the call.
    std::optional<std::string> rolloutWaitPrompt(const std::string& sessionId,
                                                 const std::string& callId) const;

private:
    struct QuestionFact {
        std::string sessionID;
        std::optional<std::string> turnID;
        std::string callID;
        auto operator<=>(const QuestionFact&) const = default;
    };
    struct Replacement {
        std::string oldPromptID;
        std::string sessionID;
        bool wasEngaged = false;
        bool wasDismissed = false;
    };
    struct RolloutWait {
        std::string promptID;
        std::optional<std::string> turnID;
        std::optional<std::string> header;
    };

    std::shared_ptr<CodexCLIQuestionsHost> host() const { return host_.lock(); }
    void changed();
    void demote(const std::string& promptId);
    std::optional<std::string> eligibleSession(const std::string& threadID) const;
    void observeQuestion(const std::string& sessionID, const std::optional<std::string>& turnID,
                         const std::string& callID, bool silent);
    void retire(const std::string& promptId, bool humanConfirmed);
    void seedAttachedQuestions();
    void rolloutPending(CodexCLIQuestionsHost& host, const CodexQuestionLifecycleEvent& event,
                        const std::string& sessionId, const std::string& threadID, bool isBackfill,
                        const std::optional<std::string>& legacyCallId, bool eligible, bool owned);
    void rolloutOutput(CodexCLIQuestionsHost& host, const CodexQuestionLifecycleEvent& event,
                       const std::string& sessionId, bool owned);
    void rolloutTurnEnded(CodexCLIQuestionsHost& host, const CodexQuestionLifecycleEvent& event,
                          const std::string& sessionId, bool owned);
    /// Clears the header of an owned card that shows no control-socket question and no wait.
    void clearHeaderIfIdle(CodexCLIQuestionsHost& host, const std::string& sessionId);
    bool cardHasProjection(const std::string& sessionId) const;
    void setConnectionState(CodexCLIConnectionState state);

    std::weak_ptr<CodexCLIQuestionsHost> host_;
    CodexCLIQuestionsSetup setup_;
    CodexCLIConnectionState connectionState_ = CodexCLIConnectionState::disconnected;
    std::set<std::string> deliveryUncertain_;
    std::set<std::string> submitting_;
    std::shared_ptr<CodexCLIQuestionService> service_;
    bool enabled_ = false;
    /// In arrival order: one projection pass queues questions in the order they came.
    tsl::ordered_map<std::string, CodexCLIQuestion> requests_;
    std::map<std::string, std::string> sessionIDs_;
    std::set<std::string> unavailable_;
    std::unordered_set<CodexCLIRequestIdentity> retired_;
    std::set<std::string> managedSessions_;
    std::set<QuestionFact> observedQuestions_;
    tsl::ordered_map<std::string, Replacement> replacements_;
    /// Per card, per call id (sorted, so the smallest call id comes first).
    std::map<std::string, std::map<std::string, RolloutWait>> rolloutPrompts_;
    std::map<std::string, std::set<std::string>> resolvedCalls_;
    std::set<std::string> written_;
    /// Write completions hold this weakly: once the controller is gone they find it expired.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace vidav
