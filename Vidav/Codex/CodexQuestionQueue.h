// The question queue as the Codex channels reach it: the app-server's questions and the command-line ones
// join it, are replaced or withdrawn in it, and the presentation of a queued question (the engaged prompt,
// the dismissed question cards, the answers' drafts, the jump to its card) is read and changed through it.
// The state implements it over its own queue; every change of the queue is told to its observers by the
// implementer, unless a method says otherwise. A channel's test answers it with a fake.
#pragma once

#include "Vidav/Codex/CodexCLIQuestionsHost.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/Port.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class JumpPresenter;

/// An app-server question's answers by key; absent when it was withdrawn or skipped.
using CodexAppAnswers = std::optional<std::map<std::string, std::vector<std::string>>>;

/// An app-server question as it joins the question queue; `respond` sends its answers back.
struct CodexAppQueuedQuestion {
    HookEvent event;
    QuestionPayload question;
    std::function<void(CodexAppAnswers)> respond;
    std::string promptId;
    AskUserQuestionState items;
};

class CodexQuestionQueue : public virtual PortProvider {
public:
    virtual std::size_t queuedQuestionCount() const = 0;

    // ---- The app-server's questions ----

    /// Appends the question; the channel tells the queue's observers itself.
    virtual void appendAppServerQuestion(CodexAppQueuedQuestion question) = 0;
    /// Withdraws the app-server questions of the card (all, or the one under `promptId`), giving their prompt
    /// ids; told when any went.
    virtual std::vector<std::string>
    withdrawAppServerQuestions(const std::string& key, const std::optional<std::string>& promptId) = 0;
    /// The card of the command-line question under `promptId`; absent when none is queued.
    virtual std::optional<std::string> commandLineQuestionCard(const std::string& promptId) const = 0;
    /// Keeps the answer's draft under the prompt.
    virtual void bindDraft(const std::string& promptId, const std::string& key, PromptKind kind,
                           const HookEvent& event, const std::vector<std::string>& questionTexts,
                           bool isSecret) = 0;

    // ---- The command-line questions ----

    virtual void appendCommandLineQuestion(CodexCLIQueuedQuestion question) = 0;
    /// Puts the question in the place of the first queued one under `oldPromptId`; false when none is queued.
    virtual bool replaceCommandLineQuestion(const std::string& oldPromptId,
                                            CodexCLIQueuedQuestion question) = 0;
    virtual void removeQuestions(const std::set<std::string>& promptIds) = 0;

    // ---- The presentation ----

    virtual std::optional<std::string> engagedPromptId() const = 0;
    /// The user dismissed the question card of the prompt.
    virtual bool presentationDismissed(const std::string& promptId) const = 0;
    virtual void markPromptEngaged(const std::string& promptId) = 0;
    virtual void restoreDismissal(const std::string& promptId) = 0;
    virtual PromptDraftStore& promptDrafts() = 0;
    /// Jumps to the card through `presenter`; nothing for a card that is gone.
    virtual void jump(const std::string& sessionId, JumpPresenter& presenter) = 0;

protected:
    ~CodexQuestionQueue() = default;
};

} // namespace vidav
