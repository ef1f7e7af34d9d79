#include "Vidav/PromptBars/PromptCards.h"

#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>

namespace vidav::PromptCards {

std::optional<ApprovalCardModel> approvalCard(const PanelCardReads& reads, PanelPromptAnswers& prompts,
                                              const ZidizeSurface& surface) {
    if (surface.kind() != ZidizeSurface::Kind::approvalCard)
        return std::nullopt;
    const auto promptId = prompts.visiblePromptId(surface);
    if (!promptId)
        return std::nullopt;
    const auto& queue = prompts.permissions();
    const auto request = std::ranges::find_if(
        queue, [&](const PermissionRequest& candidate) { return candidate.promptId() == *promptId; });
    if (request == queue.end())
        return std::nullopt;

    ApprovalCardModel card;
    card.tool = request->event().toolName.value_or("Unknown");
    card.toolInput = request->event().toolInput;
    card.queueTotal = static_cast<int>(queue.size());
    card.sessionId = PanelPromptAnswers::requestSessionId(request->event());
    if (const auto session = reads.cards().find(card.sessionId); session != reads.cards().end())
        card.session = session->second;
    card.paneName = prompts.questionBarName(card.sessionId);
    card.promptId = *promptId;
    card.isChildTaskAsk = StatusDriverRouting::isFoldedChild(request->event());
    card.allowsPersistentApproval = request->allowsPersistentApproval();
    card.persistenceFailed = request->persistenceFailed();
    card.onAllow = [&prompts, id = *promptId] { prompts.approvePermission(false, id); };
    card.onAlwaysAllow = [&prompts, id = *promptId] { prompts.approvePermission(true, id); };
    card.onDeny = [&prompts, id = *promptId] { prompts.denyPermission(id); };
    card.onDismiss = [&prompts] { prompts.dismissPermissionPrompt(); };
    return card;
}

namespace {

/// The session's source, folder and pane name, shared by the real card and the preview.
void fillSessionFields(const PanelCardReads& reads, const PanelPromptAnswers& prompts,
                       const std::string& sessionId, QuestionCardModel& card) {
    if (const auto session = reads.cards().find(sessionId); session != reads.cards().end()) {
        card.sessionSource = session->second.source;
        card.sessionContext = session->second.cwd;
    }
    card.paneName = prompts.questionBarName(sessionId);
}

/// A sample card for the settings window: it answers nothing, and only its own defaults run.
QuestionCardModel previewCard(const PanelCardReads& reads, const PanelPromptAnswers& prompts,
                              const std::string& sessionId, const QuestionPayload& payload) {
    QuestionCardModel card;
    card.isPreview = true;
    card.question = payload;
    fillSessionFields(reads, prompts, sessionId, card);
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

std::optional<QuestionCardModel> questionCard(PanelCardReads& reads, PanelPromptAnswers& prompts,
                                              PanelArrangement& arrangement, PanelJumps& jumpRecords,
                                              const ZidizeSurface& surface,
                                              const CodexQuestionController* codexController,
                                              JumpPresenter* jumps) {
    if (surface.kind() != ZidizeSurface::Kind::questionCard)
        return std::nullopt;
    const std::string& sessionId = surface.sessionId();
    const QuestionRequest* request = prompts.visibleQuestion(sessionId);
    if (request == nullptr) {
        if (const auto& preview = prompts.previewQuestionPayload())
            return previewCard(reads, prompts, sessionId, *preview);
        return std::nullopt;
    }

    QuestionCardModel card;
    const std::string promptId = request->promptId();
    card.promptId = promptId;
    card.question = request->question();
    if (const auto& all = request->askUserQuestionState())
        card.allQuestions = all->items;
    fillSessionFields(reads, prompts, sessionId, card);
    card.isChildTaskAsk = StatusDriverRouting::isFoldedChild(request->event());
    card.queueTotal = static_cast<int>(prompts.questions().size());
    card.initialDraft = prompts.promptDrafts().draft(promptId).value_or(PromptDraft{});
    card.returnToCodex = request->isCodexCLI();
    card.answerInChatGPT = reads.codexWaitIsAnsweredInChatGPT(sessionId);
    if (request->isCodexCLI())
        card.answerEnabled = codexController != nullptr && codexController->isInteractive(promptId);
    if (codexController != nullptr) {
        card.isSubmitting = codexController->submittingPromptIds().contains(promptId);
        card.deliveryUncertain = codexController->deliveryUncertainPromptIds().contains(promptId);
    }
    card.backgroundNote = prompts.codexQuestionOffersBackgroundNote(promptId);
    card.accent = VidavTheme::needsYou;
    card.onAnswer = [&prompts, promptId](const std::string& text) { prompts.answerQuestion(text, promptId); };
    card.onAnswerMulti = [&prompts, promptId](const StatusDriverAnswerPairs& pairs) {
        prompts.answerQuestionMulti(pairs, promptId);
    };
    card.onSkip = [&prompts, promptId] { prompts.skipQuestion(promptId); };
    card.onDismiss = [&prompts, promptId] { prompts.dismissQuestionPrompt(promptId); };
    if (jumps != nullptr) {
        // The session is looked up when the jump is asked for: one that has gone by then is not jumped to.
        card.onJump = [&reads, &arrangement, &jumpRecords, jumps, sessionId] {
            if (const auto session = reads.cards().find(sessionId); session != reads.cards().end())
                jumps->jump(session->second, sessionId, reads, arrangement, jumpRecords);
        };
    }
    card.onDraftChanged = [&prompts, promptId](const PromptDraft& draft) {
        prompts.promptDrafts().setDraft(promptId, draft);
    };
    card.onFocusChanged = [&prompts, promptId](bool focused) {
        if (focused)
            prompts.markPromptEngaged(promptId);
        else if (prompts.engagedPromptId() == promptId)
            prompts.setEngagedPromptId(std::nullopt);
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
