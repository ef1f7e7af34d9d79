// What the Codex command-line question controller needs of the application state: the cards, the status
// driver's funnel, the question queue and the presentation rules. The application state implements it; the
// controller holds it weakly, so a controller that outlives the state does nothing.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <set>
#include <string>

namespace vidav {

class JumpPresenter;
class MainQueue;
class SettingsBackend;

/// A command-line question as it joins the question queue (its resolution is always the controller's).
struct CodexCLIQueuedQuestion {
    HookEvent event;
    QuestionPayload question;
    std::string promptId;
    AskUserQuestionState items;
};

class CodexCLIQuestionsHost {
public:
    virtual ~CodexCLIQuestionsHost() = default;

    virtual const SessionMap& cards() const = 0;
    virtual TimePoint now() const = 0;
    virtual MainQueue& mainQueue() = 0;
    /// Where "codexCLIAnswersEnabled" is read.
    virtual SettingsBackend& settings() = 0;

    /// The status driver's one funnel into the engine for the card.
    virtual void promptInput(const StatusInput& input, const std::string& sessionId) = 0;
    /// Sets or clears the card's Codex question header; nothing for a card that is gone.
    virtual void setCodexQuestionHeader(const std::string& sessionId, std::optional<std::string> header) = 0;

    virtual std::size_t queuedQuestionCount() const = 0;
    virtual void appendQueuedQuestion(CodexCLIQueuedQuestion question) = 0;
    /// Puts the question in the place of the first queued one under `oldPromptId`; false when none is queued.
    virtual bool replaceQueuedQuestion(const std::string& oldPromptId, CodexCLIQueuedQuestion question) = 0;
    virtual void removeQueuedQuestions(const std::set<std::string>& promptIds) = 0;

    virtual std::optional<std::string> engagedPromptId() const = 0;
    virtual bool questionPresentationDismissed(const std::string& promptId) const = 0;
    virtual void markPromptEngaged(const std::string& promptId) = 0;
    virtual void restoreQuestionPresentationDismissal(const std::string& promptId) = 0;
    /// The first question of an empty queue arrived for the card: makes it the active card and opens its
    /// question card, as far as the surface rules allow.
    virtual void openQuestionSurface(const std::string& sessionId) = 0;
    virtual void showNextPending() = 0;
    virtual void refreshDerivedState() = 0;
    virtual PromptDraftStore& promptDrafts() = 0;
    /// The sound of a hook event ("PermissionRequest"), under the user's sound settings.
    virtual void playEventSound(const std::string& eventName) = 0;
    virtual void jump(const std::string& sessionId, JumpPresenter& presenter) = 0;
    /// The controller's published state changed (interactivity, delivery, connection).
    virtual void questionsControllerChanged() = 0;
};

} // namespace vidav
