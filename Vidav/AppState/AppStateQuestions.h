// The question queue as the Codex channels reach it, over the state's own queue and the presentation of its
// questions: how their questions join, are replaced in and leave the queue, and the jump to a question's
// card.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexQuestionQueue.h"

namespace vidav {

class AppState::Questions final : public CodexQuestionQueue {
public:
    explicit Questions(AppState& state) : state_(state) {}

    std::size_t queuedQuestionCount() const override { return state_.questionQueue_.size(); }
    void appendAppServerQuestion(CodexAppQueuedQuestion question) override;
    std::vector<std::string> withdrawAppServerQuestions(const std::string& sessionId,
                                                        const std::optional<std::string>& promptId) override;
    std::optional<std::string> commandLineQuestionCard(const std::string& promptId) const override;
    void bindDraft(const std::string& promptId, const std::string& sessionId, PromptKind kind,
                   const HookEvent& event, const std::vector<std::string>& questionTexts,
                   bool isSecret) override;
    void appendCommandLineQuestion(CodexCLIQueuedQuestion question) override;
    bool replaceCommandLineQuestion(const std::string& oldPromptId, CodexCLIQueuedQuestion question) override;
    void removeQuestions(const std::set<std::string>& promptIds) override;
    std::optional<std::string> engagedPromptId() const override { return state_.engagedPromptId_; }
    bool presentationDismissed(const std::string& promptId) const override {
        return state_.dismissedQuestionPromptIds_.contains(promptId);
    }
    void markPromptEngaged(const std::string& promptId) override { state_.markPromptEngaged(promptId); }
    void restoreDismissal(const std::string& promptId) override {
        state_.restoreQuestionPresentationDismissal(promptId);
    }
    PromptDraftStore& promptDrafts() override { return state_.promptDrafts_; }
    void jump(const std::string& sessionId, JumpPresenter& presenter) override;

private:
    AppState& state_;
};

} // namespace vidav
