// A question held for the user, and the channel its answer travels back on.
#pragma once

#include "Vidav/AppState/ReplyChannel.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Status/StatusDriverRequests.h"
#include "ZovirOrez/Status/StatusReplies.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vidav {

/// Through which channel an answered question goes back.
struct QuestionResolution {
    /// The held hook connection: resumed with the reply bytes.
    struct Hook {
        ReplyChannel channel;
    };
    /// Question id to the chosen answers; absent cancels the request.
    using CodexAnswers = std::optional<std::map<std::string, std::vector<std::string>>>;
    /// The Codex app-server's request for user input, answered through its callback.
    struct CodexAppServer {
        std::function<void(CodexAnswers)> respond;
    };
    /// A Codex command-line session's pending question, answered by its question controller.
    struct CodexCLI {};

    std::variant<Hook, CodexAppServer, CodexCLI> channel;

    static QuestionResolution hook(ReplyChannel channel) { return {Hook{std::move(channel)}}; }
    static QuestionResolution codexAppServer(std::function<void(CodexAnswers)> respond) {
        return {CodexAppServer{std::move(respond)}};
    }
    static QuestionResolution codexCLI() { return {CodexCLI{}}; }
};

class QuestionRequest {
public:
    QuestionRequest(HookEvent event, QuestionPayload question, QuestionResolution resolution,
                    std::string promptId, bool isFromPermission,
                    std::optional<AskUserQuestionState> askUserQuestionState = std::nullopt)
        : event_(std::move(event)), question_(std::move(question)), resolution_(std::move(resolution)),
          promptId_(std::move(promptId)), isFromPermission_(isFromPermission),
          askUserQuestionState_(std::move(askUserQuestionState)) {}

    const HookEvent& event() const { return event_; }
    /// The question shown first.
    const QuestionPayload& question() const { return question_; }
    const QuestionResolution& resolution() const { return resolution_; }
    const std::string& promptId() const { return promptId_; }
    /// The question came as a permission request of the AskUserQuestion tool.
    bool isFromPermission() const { return isFromPermission_; }
    /// All questions of such a tool call.
    const std::optional<AskUserQuestionState>& askUserQuestionState() const { return askUserQuestionState_; }
    void setAskUserQuestionState(std::optional<AskUserQuestionState> state) {
        askUserQuestionState_ = std::move(state);
    }

    bool isCodexAppServer() const {
        return std::holds_alternative<QuestionResolution::CodexAppServer>(resolution_.channel);
    }
    bool isCodexCLI() const {
        return std::holds_alternative<QuestionResolution::CodexCLI>(resolution_.channel);
    }
    /// The reply channel of a hook question; none for the Codex channels.
    const ReplyChannel* hookChannel() const {
        const auto* hook = std::get_if<QuestionResolution::Hook>(&resolution_.channel);
        return hook == nullptr ? nullptr : &hook->channel;
    }

private:
    HookEvent event_;
    QuestionPayload question_;
    QuestionResolution resolution_;
    std::string promptId_;
    bool isFromPermission_;
    std::optional<AskUserQuestionState> askUserQuestionState_;
};

static_assert(StatusDriverQuestion<QuestionRequest>);

} // namespace vidav
