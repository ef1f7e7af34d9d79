#include "Vidav/PromptBars/PromptCards.h"

#include "Vidav/AppState/PanelState.h"
#include "Vidav/Jump/JumpPresenter.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>

namespace vidav::PromptCards {

std::optional<ApprovalCardModel> approvalCard(PanelState& state, const ZidizeSurface& surface) {
    if (surface.kind() != ZidizeSurface::Kind::approvalCard)
        return std::nullopt;
    const auto promptId = state.visiblePromptId(surface);
    if (!promptId)
        return std::nullopt;
    const auto& queue = state.permissions();
    const auto request = std::ranges::find_if(
        queue, [&](const PermissionRequest& candidate) { return candidate.promptId() == *promptId; });
    if (request == queue.end())
        return std::nullopt;

    ApprovalCardModel card;
    card.tool = request->event().toolName.value_or("Unknown");
    card.toolInput = request->event().toolInput;
    card.queueTotal = static_cast<int>(queue.size());
    card.sessionId = PanelState::requestSessionId(request->event());
    if (const auto session = state.cards().find(card.sessionId); session != state.cards().end())
        card.session = session->second;
    card.paneName = state.questionBarName(card.sessionId);
    card.promptId = *promptId;
    card.isChildTaskAsk = StatusDriverRouting::isFoldedChild(request->event());
    card.allowsPersistentApproval = request->allowsPersistentApproval();
    card.persistenceFailed = request->persistenceFailed();
    card.onAllow = [&state, id = *promptId] { state.approvePermission(false, id); };
    card.onAlwaysAllow = [&state, id = *promptId] { state.approvePermission(true, id); };
    card.onDeny = [&state, id = *promptId] { state.denyPermission(id); };
    card.onDismiss = [&state] { state.dismissPermissionPrompt(); };
    return card;
}

namespace {

/// The session's source, folder and pane name, shared by the real card and the preview.
void fillSessionFields(const PanelState& state, const std::string& sessionId, QuestionCardModel& card) {
    if (const auto session = state.cards().find(sessionId); session != state.cards().end()) {
        card.sessionSource = session->second.source;
        card.sessionContext = session->second.cwd;
    }
    card.paneName = state.questionBarName(sessionId);
}

/// A sample card for the settings window: it answers nothing, and only its own defaults run.
QuestionCardModel previewCard(const PanelState& state, const std::string& sessionId,
                              const QuestionPayload& payload) {
    QuestionCardModel card;
    card.isPreview = true;
    card.question = payload;
    fillSessionFields(state, sessionId, card);
    card.queueTotal = 1;
    card.accent = VidavTheme::needsYou;
    card.onAnswer = [](const std::string&) {};
    card.onAnswerMulti = [](const StatusDriverAnswerPairs&) {};
    card.onSkip = [] {};
    card.onDismiss = [] {};
    card.onDraftChanged = [](const PromptDraft&) {};
    card.onFocusChanged = [](bool) {};
    return card;
}

} // namespace

std::optional<QuestionCardModel> questionCard(PanelState& state, const ZidizeSurface& surface,
                                              const CodexQuestionController* codexController,
                                              JumpPresenter* jumps) {
    if (surface.kind() != ZidizeSurface::Kind::questionCard)
        return std::nullopt;
    const std::string& sessionId = surface.sessionId();
    const QuestionRequest* request = state.visibleQuestion(sessionId);
    if (request == nullptr) {
        if (const auto& preview = state.previewQuestionPayload())
            return previewCard(state, sessionId, *preview);
        return std::nullopt;
    }

    QuestionCardModel card;
    const std::string promptId = request->promptId();
    card.promptId = promptId;
    card.question = request->question();
    if (const auto& all = request->askUserQuestionState())
        card.allQuestions = all->items;
    fillSessionFields(state, sessionId, card);
    card.isChildTaskAsk = StatusDriverRouting::isFoldedChild(request->event());
    card.queueTotal = static_cast<int>(state.questions().size());
    card.initialDraft = state.promptDrafts().draft(promptId).value_or(PromptDraft{});
    card.returnToCodex = request->isCodexCLI();
    card.answerInChatGPT = state.codexWaitIsAnsweredInChatGPT(sessionId);
    if (request->isCodexCLI())
        card.answerEnabled = codexController != nullptr && codexController->isInteractive(promptId);
    if (codexController != nullptr) {
        card.isSubmitting = codexController->submittingPromptIds().contains(promptId);
        card.deliveryUncertain = codexController->deliveryUncertainPromptIds().contains(promptId);
    }
    card.backgroundNote = state.codexQuestionOffersBackgroundNote(promptId);
    card.accent = VidavTheme::needsYou;
    card.onAnswer = [&state, promptId](const std::string& text) { state.answerQuestion(text, promptId); };
    card.onAnswerMulti = [&state, promptId](const StatusDriverAnswerPairs& pairs) {
        state.answerQuestionMulti(pairs, promptId);
    };
    card.onSkip = [&state, promptId] { state.skipQuestion(promptId); };
    card.onDismiss = [&state, promptId] { state.dismissQuestionPrompt(promptId); };
    if (jumps != nullptr) {
        // The session is looked up when the jump is asked for: one that has gone by then is not jumped to.
        card.onJump = [&state, jumps, sessionId] {
            if (const auto session = state.cards().find(sessionId); session != state.cards().end())
                jumps->jump(session->second, sessionId, state);
        };
    }
    card.onDraftChanged = [&state, promptId](const PromptDraft& draft) {
        state.promptDrafts().setDraft(promptId, draft);
    };
    card.onFocusChanged = [&state, promptId](bool focused) {
        if (focused)
            state.markPromptEngaged(promptId);
        else if (state.engagedPromptId() == promptId)
            state.setEngagedPromptId(std::nullopt);
    };
    return card;
}

std::string toolInputText(const std::optional<JSONValue>& toolInput) {
    if (!toolInput)
        return {};
    if (toolInput->is_object()) {
        if (const auto command = toolInput->find("command");
            command != toolInput->end() && command->is_string())
            return command->get<std::string>();
    }
    return compactJSON(*toolInput);
}

} // namespace vidav::PromptCards
