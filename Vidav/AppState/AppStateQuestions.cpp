#include "Vidav/AppState/AppStateQuestions.h"

#include "Vidav/AppState/AppStatePanel.h"
#include "Vidav/AppState/JumpPresenter.h"

#include <algorithm>
#include <utility>

namespace vidav {

namespace {

/// A command-line question as it joins the question queue: its resolution is always the controller's.
QuestionRequest codexCLIQuestionRequest(CodexCLIQueuedQuestion question) {
    return QuestionRequest(std::move(question.event), std::move(question.question),
                           QuestionResolution::codexCLI(), std::move(question.promptId), false,
                           std::move(question.items));
}

} // namespace

void AppState::Questions::appendAppServerQuestion(CodexAppQueuedQuestion question) {
    state_.questionQueue_.emplace_back(std::move(question.event), std::move(question.question),
                                       QuestionResolution::codexAppServer(std::move(question.respond)),
                                       std::move(question.promptId), false, std::move(question.items));
}

std::vector<std::string>
AppState::Questions::withdrawAppServerQuestions(const std::string& sessionId,
                                                const std::optional<std::string>& promptId) {
    std::vector<std::string> removed;
    std::erase_if(state_.questionQueue_, [&](const QuestionRequest& question) {
        const bool matches = question.isCodexAppServer() && question.event().sessionId == sessionId &&
                             (!promptId || question.promptId() == *promptId);
        if (matches)
            removed.push_back(question.promptId());
        return matches;
    });
    if (!removed.empty())
        state_.notify(AppStateField::questionQueue);
    return removed;
}

std::optional<std::string> AppState::Questions::commandLineQuestionCard(const std::string& promptId) const {
    const auto request = std::ranges::find_if(state_.questionQueue_, [&](const QuestionRequest& question) {
        return question.promptId() == promptId;
    });
    if (request == state_.questionQueue_.end() || !request->isCodexCLI())
        return std::nullopt;
    return request->event().sessionId.value_or("default");
}

void AppState::Questions::bindDraft(const std::string& promptId, const std::string& sessionId,
                                    PromptKind kind, const HookEvent& event,
                                    const std::vector<std::string>& questionTexts, bool isSecret) {
    state_.bindDraftKey(promptId, sessionId, kind, event, questionTexts, isSecret, std::nullopt);
}

void AppState::Questions::appendCommandLineQuestion(CodexCLIQueuedQuestion question) {
    state_.questionQueue().push_back(codexCLIQuestionRequest(std::move(question)));
}

bool AppState::Questions::replaceCommandLineQuestion(const std::string& oldPromptId,
                                                     CodexCLIQueuedQuestion question) {
    const auto place = std::ranges::find_if(state_.questionQueue_, [&](const QuestionRequest& queued) {
        return queued.promptId() == oldPromptId;
    });
    if (place == state_.questionQueue_.end())
        return false;
    *place = codexCLIQuestionRequest(std::move(question));
    state_.notify(AppStateField::questionQueue);
    return true;
}

void AppState::Questions::removeQuestions(const std::set<std::string>& promptIds) {
    const auto removed = std::erase_if(state_.questionQueue_, [&](const QuestionRequest& queued) {
        return promptIds.contains(queued.promptId());
    });
    if (removed > 0)
        state_.notify(AppStateField::questionQueue);
}

void AppState::Questions::jump(const std::string& sessionId, JumpPresenter& presenter) {
    const auto card = state_.sessions_.find(sessionId);
    if (card == state_.sessions_.end())
        return;
    // The outcome is the presenter's to show; returning a question only asks for the jump.
    const SessionSnapshot session = card->second;
    (void)presenter.jump(session, sessionId, *state_.panel_, *state_.panel_, *state_.panel_);
}

} // namespace vidav
