// The question queue for a Codex channel's test: it keeps the questions appended, in two lists by kind, and
// the drafts; the other calls answer with nothing queued, nothing engaged and nothing dismissed.
#pragma once

#include "Vidav/Codex/CodexQuestionQueue.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class ScriptedQuestionQueue final : public CodexQuestionQueue {
public:
    std::vector<CodexAppQueuedQuestion> appServer;
    std::vector<CodexCLIQueuedQuestion> commandLine;
    PromptDraftStore drafts;

    std::size_t queuedQuestionCount() const override { return appServer.size() + commandLine.size(); }
    void appendAppServerQuestion(CodexAppQueuedQuestion question) override {
        appServer.push_back(std::move(question));
    }
    std::vector<std::string> withdrawAppServerQuestions(const std::string&,
                                                        const std::optional<std::string>&) override {
        return {};
    }
    std::optional<std::string> commandLineQuestionCard(const std::string&) const override {
        return std::nullopt;
    }
    void bindDraft(const std::string&, const std::string&, PromptKind, const HookEvent&,
                   const std::vector<std::string>&, bool) override {}
    void appendCommandLineQuestion(CodexCLIQueuedQuestion question) override {
        commandLine.push_back(std::move(question));
    }
    bool replaceCommandLineQuestion(const std::string&, CodexCLIQueuedQuestion) override { return false; }
    void removeQuestions(const std::set<std::string>&) override {}
    std::optional<std::string> engagedPromptId() const override { return std::nullopt; }
    bool presentationDismissed(const std::string&) const override { return false; }
    void markPromptEngaged(const std::string&) override {}
    void restoreDismissal(const std::string&) override {}
    PromptDraftStore& promptDrafts() override { return drafts; }
    void jump(const std::string&, JumpPresenter&) override {}
};

} // namespace vidav
