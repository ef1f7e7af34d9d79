// What the prompt bars and a card's inline request read of the two ask queues and how they answer them: the
// permission and question requests, which one is up and engaged, the drafts, and the answers themselves.
#pragma once

#include "Vidav/AppState/PermissionRequest.h"
#include "Vidav/AppState/QuestionRequest.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Status/StatusDriverRequests.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

class CodexQuestionController;
class PromptDraftStore;

/// Main thread only, like the state behind it.
class PanelPromptAnswers {
public:
    /// The session an ask belongs to: its event's session id, or "default" for an event that names none.
    static std::string requestSessionId(const HookEvent& event) {
        return event.sessionId.value_or("default");
    }

    // ---- The two queues ----

    virtual const std::vector<PermissionRequest>& permissions() const = 0;
    virtual const std::vector<QuestionRequest>& questions() const = 0;
    /// The card's name for the question bar: never a bare folder leaf.
    virtual std::optional<std::string> questionBarName(const std::string& sessionId) const = 0;
    virtual bool codexQuestionOffersBackgroundNote(const std::string& promptId) const = 0;
    virtual bool codexCLIHasUsableQuestion(const std::string& sessionId) const = 0;
    virtual const CodexQuestionController* codexQuestionController() const = 0;

    // ---- The prompt bars ----

    virtual std::optional<std::string> visiblePromptId(const ZidizeSurface& on) const = 0;
    virtual const QuestionRequest* visibleQuestion(const std::string& sessionId) const = 0;
    virtual const std::optional<std::string>& engagedPromptId() const = 0;
    virtual void setEngagedPromptId(std::optional<std::string> promptId) = 0;
    virtual void markPromptEngaged(const std::string& promptId) = 0;
    virtual const std::optional<QuestionPayload>& previewQuestionPayload() const = 0;
    virtual PromptDraftStore& promptDrafts() = 0;

    // ---- Answers ----

    virtual void approvePermission(bool always, const std::optional<std::string>& promptId) = 0;
    virtual void denyPermission(const std::optional<std::string>& promptId) = 0;
    virtual void dismissPermissionPrompt() = 0;
    virtual void answerQuestion(const std::string& text, const std::optional<std::string>& promptId) = 0;
    virtual void answerQuestionMulti(const StatusDriverAnswerPairs& pairs,
                                     const std::optional<std::string>& promptId) = 0;
    virtual void skipQuestion(const std::optional<std::string>& promptId) = 0;
    virtual void dismissQuestionPrompt(const std::optional<std::string>& promptId) = 0;

protected:
    PanelPromptAnswers() = default;
    PanelPromptAnswers(const PanelPromptAnswers&) = delete;
    PanelPromptAnswers& operator=(const PanelPromptAnswers&) = delete;
    ~PanelPromptAnswers() = default;
};

} // namespace vidav
