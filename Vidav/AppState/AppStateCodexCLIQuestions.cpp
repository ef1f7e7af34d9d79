// The state's side of the Codex command-line questions: it makes the controller and gives it the cards, the
// status driver, the question queue and the surface rules.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Codex/CodexCLIQuestionCards.h"
#include "Vidav/Codex/CodexCLIQuestionsHost.h"
#include "Vidav/Jump/JumpPresenter.h"

#include <algorithm>

namespace vidav {

class AppState::CodexCLIHost final : public CodexCLIQuestionsHost {
public:
    explicit CodexCLIHost(AppState& state) : state_(state) {}

    const SessionMap& cards() const override { return state_.sessions_; }
    TimePoint now() const override { return state_.clock_(); }
    MainQueue& mainQueue() override { return state_.mainQueue_; }
    SettingsBackend& settings() override { return state_.settings_; }

    void promptInput(const StatusInput& input, const std::string& sessionId) override {
        state_.promptInput(input, sessionId);
    }

    void setCodexQuestionHeader(const std::string& sessionId, std::optional<std::string> header) override {
        const auto card = state_.sessions_.find(sessionId);
        if (card == state_.sessions_.end() || card->second.codexQuestionHeader == header)
            return;
        card->second.codexQuestionHeader = std::move(header);
        state_.notify(AppStateField::sessions);
    }

    std::size_t queuedQuestionCount() const override { return state_.questionQueue_.size(); }

    void appendQueuedQuestion(CodexCLIQueuedQuestion question) override {
        state_.questionQueue().push_back(request(std::move(question)));
    }

    bool replaceQueuedQuestion(const std::string& oldPromptId, CodexCLIQueuedQuestion question) override {
        auto& queue = state_.questionQueue_;
        const auto place = std::ranges::find_if(
            queue, [&](const QuestionRequest& queued) { return queued.promptId() == oldPromptId; });
        if (place == queue.end())
            return false;
        *place = request(std::move(question));
        state_.notify(AppStateField::questionQueue);
        return true;
    }

    void removeQueuedQuestions(const std::set<std::string>& promptIds) override {
        auto& queue = state_.questionQueue_;
        const auto removed = std::erase_if(
            queue, [&](const QuestionRequest& queued) { return promptIds.contains(queued.promptId()); });
        if (removed > 0)
            state_.notify(AppStateField::questionQueue);
    }

    std::optional<std::string> engagedPromptId() const override { return state_.engagedPromptId_; }

    bool questionPresentationDismissed(const std::string& promptId) const override {
        return state_.dismissedQuestionPromptIds_.contains(promptId);
    }

    void markPromptEngaged(const std::string& promptId) override { state_.markPromptEngaged(promptId); }

    void restoreQuestionPresentationDismissal(const std::string& promptId) override {
        state_.restoreQuestionPresentationDismissal(promptId);
    }

    void openQuestionSurface(const std::string& sessionId) override {
        const bool autoOpen = state_.shouldAutoOpenQuestionSurface(sessionId, state_.defaultFrontmostTest());
        if (!state_.mayOpenSurface(state_.surface_))
            return;
        state_.setActiveSessionId(sessionId);
        if (autoOpen)
            state_.setSurface(ZidizeSurface::questionCard(sessionId), NotchAnimation::open);
    }

    void showNextPending() override { (void)state_.showNextPending(); }
    void refreshDerivedState() override { state_.refreshDerivedState(state_.clock_()); }
    PromptDraftStore& promptDrafts() override { return state_.promptDrafts_; }
    void playEventSound(const std::string& eventName) override {
        state_.services_.sounds->handleEvent(eventName);
    }

    void jump(const std::string& sessionId, JumpPresenter& presenter) override {
        const auto card = state_.sessions_.find(sessionId);
        if (card == state_.sessions_.end())
            return;
        // The outcome is the presenter's to show; returning a question only asks for the jump.
        const SessionSnapshot session = card->second;
        (void)presenter.jump(session, sessionId, state_);
    }

    void questionsControllerChanged() override { state_.notify(AppStateField::codexCLIQuestions); }

private:
    static QuestionRequest request(CodexCLIQueuedQuestion question) {
        return QuestionRequest(std::move(question.event), std::move(question.question),
                               QuestionResolution::codexCLI(), std::move(question.promptId), false,
                               std::move(question.items));
    }

    AppState& state_;
};

CodexCLIQuestionsController* AppState::startCodexCLIQuestions() {
    if (services_.codex->cliQuestionsController() == nullptr) {
        if (!codexCLIHost_)
            codexCLIHost_ = std::make_shared<CodexCLIHost>(*this);
        (void)services_.codex->startCLIQuestionsController(codexCLIHost_);
    }
    CodexCLIQuestionsController* controller = services_.codex->cliQuestionsController();
    if (controller)
        controller->reconcileEnablement();
    return controller;
}

const CodexQuestionController* AppState::codexQuestionController() const {
    return services_.codex->cliQuestionsController();
}

bool AppState::codexCLIHasUsableQuestion(const std::string& sessionId) const {
    const auto* controller = services_.codex->cliQuestionsController();
    return controller != nullptr && controller->hasUsableQuestion(sessionId);
}

bool AppState::codexAppOwnsCard(const SessionSnapshot& card) {
    return CodexCLIQuestionCards::codexAppOwnsCard(card);
}

} // namespace vidav
