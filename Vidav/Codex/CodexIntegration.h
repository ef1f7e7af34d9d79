// The Codex pieces the application state calls: "Always Allow", which is stored in Codex's own files, the
// kind of thread a rollout holds and the command-line question controller.
#pragma once

#include "Vidav/Codex/CodexCLIQuestionsSetup.h"
#include "Vidav/Codex/CodexQuestionController.h"
#include "Vidav/Transcripts/RolloutQuestions.h"
#include "ZovirOrez/Codex/CodexCLIConnectionState.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/ObserverList.h"
#include "ZovirOrez/Transcripts/CodexQuestion.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class CodexCLIQuestionsHost;
class InstallerQueue;

/// Answers the questions a Codex command-line session asks in its terminal, through the shared Codex
/// server's control socket.
class CodexCLIQuestionsController : public CodexQuestionController {
public:
    ~CodexCLIQuestionsController() override = default;
    virtual CodexCLIConnectionState connectionState() const = 0;
    /// Follows the stored switch: on, connects (the waiting questions first, then a connection check); off,
    /// shuts the connection down.
    virtual void reconcileEnablement() = 0;
    virtual void checkConnection() = 0;
    /// At termination: drops the connection; the questions it knows stay, no longer answerable.
    virtual void shutdown() {}
    /// Told on the main thread after every change of `connectionState`.
    ObserverList::ID addConnectionObserver(std::function<void()> observer) {
        return connectionObservers_.add(std::move(observer));
    }
    void removeConnectionObserver(ObserverList::ID id) { connectionObservers_.remove(id); }
    virtual void submit(const std::map<std::string, std::vector<std::string>>& answers,
                        const std::string& promptId) = 0;
    virtual void returnToCodex(const std::string& promptId) = 0;
    virtual void abandon(const std::string& promptId) = 0;
    /// Mirrors the command-line questions into the question queue.
    virtual void projectPendingQuestions() = 0;
    /// The controller answers this session's command-line questions itself.
    virtual bool ownsSession(const std::string& sessionId) const {
        (void)sessionId;
        return false;
    }
    /// The question events of a rollout read for the session, in file order. `isBackfill` marks events read
    /// from the rollout's end when a card starts following it; `legacyCallId` names the pending question the
    /// card shows under its one legacy question prompt.
    virtual void receiveRolloutEvents(const std::vector<CodexQuestionLifecycleEvent>& events,
                                      const std::string& sessionId, bool isBackfill,
                                      const std::optional<std::string>& legacyCallId) {
        (void)events;
        (void)sessionId;
        (void)isBackfill;
        (void)legacyCallId;
    }
    /// The session holds a question that can be answered from the panel now and was not dismissed.
    virtual bool hasUsableQuestion(const std::string& sessionId) const {
        (void)sessionId;
        return false;
    }
    bool isInteractive(const std::string& promptId) const override {
        (void)promptId;
        return false;
    }
    const std::set<std::string>& submittingPromptIds() const override { return none_; }
    const std::set<std::string>& deliveryUncertainPromptIds() const override { return none_; }

protected:
    void connectionChanged() const { connectionObservers_.notify(); }

private:
    ObserverList connectionObservers_;
    std::set<std::string> none_;
};

class CodexIntegration : public RolloutQuestions {
public:
    ~CodexIntegration() override = default;

    /// The rollout's first record names an internal thread (Codex's own machinery, not the user's).
    virtual bool rolloutIsInternal(const std::string& rolloutPath);
    /// An always-allow of this request can be stored: always for another agent's request (the agent itself
    /// keeps those), for Codex's when its files can take the rule.
    virtual bool canPersistAlwaysAllowRule(const HookEvent& event);
    /// Stores that rule in Codex's files on `installer`'s queue, beside the installer's other writes there,
    /// and hands `done` whether it was stored on the main thread. Without an installer queue it stores the
    /// rule and calls `done` before returning.
    virtual void persistAlwaysAllowRule(const HookEvent& event, std::function<void(bool stored)> done);
    /// Where the writes of Codex's files run; the application gives its one queue, which outlives this.
    InstallerQueue* installer = nullptr;
    /// What the command-line question controller is made with; the application fills the transports.
    CodexCLIQuestionsSetup cliQuestionsSetup;
    /// The running command-line question controller; none until it is started.
    virtual CodexCLIQuestionsController* cliQuestionsController() { return cliQuestions_.get(); }
    /// The running controller holds the session's question.
    bool ownsQuestionSession(const std::string& sessionId) override;
    /// Hands the rollout's question events to the running controller.
    void receiveRolloutQuestionEvents(const std::vector<CodexQuestionLifecycleEvent>& events,
                                      const std::string& sessionId, bool isBackfill,
                                      const std::optional<std::string>& legacyCallId) override;
    /// Makes the command-line question controller over `host` unless one exists; the one in effect.
    virtual CodexCLIQuestionsController*
    startCLIQuestionsController(std::weak_ptr<CodexCLIQuestionsHost> host);

private:
    std::unique_ptr<CodexCLIQuestionsController> cliQuestions_;
};

} // namespace vidav
