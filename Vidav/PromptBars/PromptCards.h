// What the panel hands the approval and question cards: the request shown, its fields, and the actions that
// answer it through the application state.
#pragma once

#include "Vidav/Codex/CodexQuestionController.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionFacts/PromptDraft.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Status/StatusDriverRequests.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class JumpPresenter;
class PanelArrangement;
class PanelCardReads;
class PanelJumps;
class PanelPromptAnswers;

struct ApprovalCardModel {
    std::string tool;
    std::optional<JSONValue> toolInput;
    int queuePosition = 1;
    int queueTotal = 0;
    /// The record of the request's own session, when it is still held.
    std::optional<SessionSnapshot> session;
    std::string sessionId;
    std::optional<std::string> paneName;
    std::string promptId;
    bool isChildTaskAsk = false;
    bool allowsPersistentApproval = false;
    bool persistenceFailed = false;
    std::function<void()> onAllow;
    std::function<void()> onAlwaysAllow;
    std::function<void()> onDeny;
    std::function<void()> onDismiss;
};

struct QuestionCardModel {
    /// The card's identity: a new prompt gets a fresh card with fresh typing state. Empty for the settings
    /// preview, which has no identity.
    std::string promptId;
    /// The settings window's sample card: its actions do nothing.
    bool isPreview = false;
    QuestionPayload question;
    /// Every question of a multi-question ask, in order; empty for a single question.
    std::vector<AskUserQuestionItem> allQuestions;
    std::optional<std::string> sessionSource;
    std::optional<std::string> sessionContext;
    std::optional<std::string> paneName;
    bool isChildTaskAsk = false;
    int queuePosition = 1;
    int queueTotal = 0;
    PromptDraft initialDraft;
    bool returnToCodex = false;
    bool answerInChatGPT = false;
    bool answerEnabled = true;
    bool isSubmitting = false;
    bool deliveryUncertain = false;
    bool backgroundNote = false;
    ThemeColor accent;
    std::function<void(const std::string&)> onAnswer;
    std::function<void(const StatusDriverAnswerPairs&)> onAnswerMulti;
    std::function<void()> onSkip;
    std::function<void()> onDismiss;
    /// Empty when the card offers no jump.
    std::function<void()> onJump;
    std::function<void(const PromptDraft&)> onDraftChanged;
    std::function<void(bool focused)> onFocusChanged;
};

namespace PromptCards {

/// The approval card of an `approvalCard` surface: the request `AppState::visiblePromptId` names, shown with
/// its own session's record, pane name and jump target. Absent when the surface presents no request.
std::optional<ApprovalCardModel> approvalCard(const PanelCardReads& reads, PanelPromptAnswers& prompts,
                                              const ZidizeSurface& surface);

/// The question card of a `questionCard` surface for the visible question of its session; without one, the
/// settings preview when `AppState::previewQuestionPayload` is set; else absent. `codexController` is the
/// command-line question controller, when the application has one; `jumps` brings a session's terminal
/// forward (no jump action without it).
std::optional<QuestionCardModel> questionCard(PanelCardReads& reads, PanelPromptAnswers& prompts,
                                              PanelArrangement& arrangement, PanelJumps& jumpRecords,
                                              const ZidizeSurface& surface,
                                              const CodexQuestionController* codexController,
                                              JumpPresenter* jumps = nullptr);

/// The request's input as the card prints it: a shell command as it stands, any other input as compact JSON;
/// empty without input.
std::string toolInputText(const std::optional<JSONValue>& toolInput);

} // namespace PromptCards

} // namespace vidav
