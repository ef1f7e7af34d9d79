// Questions that Codex asks the person in its rollout, and the signals that follow their lifecycle.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct CodexQuestionOption {
    std::string label;
    std::optional<std::string> description;

    bool operator==(const CodexQuestionOption&) const = default;
};

struct CodexQuestion {
    std::optional<std::string> id;
    std::optional<std::string> header;
    std::string question; ///< possibly empty
    std::vector<CodexQuestionOption> options;

    /// The header when it is not empty, else the question when it is not empty, else absent. Not trimmed.
    std::optional<std::string> displayText() const;

    bool operator==(const CodexQuestion&) const = default;
};

/// The state of a question asked through "request_user_input".
struct CodexQuestionSignal {
    enum class Kind { pending, answered, cleared };
    Kind kind = Kind::cleared;
    std::string callId;                   ///< pending, answered
    std::vector<CodexQuestion> questions; ///< pending

    static CodexQuestionSignal pending(std::string callId, std::vector<CodexQuestion> questions) {
        return {Kind::pending, std::move(callId), std::move(questions)};
    }
    static CodexQuestionSignal answered(std::string callId) {
        return {Kind::answered, std::move(callId), {}};
    }
    static CodexQuestionSignal cleared() { return {}; }

    bool operator==(const CodexQuestionSignal&) const = default;
};

/// The state of a question asked through "request_user_input_async".
struct CodexAsyncQuestionSignal {
    enum class Kind { asked, replied, cleared };
    Kind kind = Kind::cleared;
    std::string callId;                   ///< asked
    std::vector<CodexQuestion> questions; ///< asked
    std::vector<std::string> callIds;     ///< replied

    static CodexAsyncQuestionSignal asked(std::string callId, std::vector<CodexQuestion> questions) {
        return {Kind::asked, std::move(callId), std::move(questions), {}};
    }
    static CodexAsyncQuestionSignal replied(std::vector<std::string> callIds) {
        return {Kind::replied, {}, {}, std::move(callIds)};
    }
    static CodexAsyncQuestionSignal cleared() { return {}; }

    bool operator==(const CodexAsyncQuestionSignal&) const = default;
};

/// One step of a command-line question's life, in file order, for the question controller.
struct CodexQuestionLifecycleEvent {
    enum class Kind { pending, output, turnEnded };
    Kind kind = Kind::turnEnded;
    std::string callId;                   ///< pending, output
    std::vector<CodexQuestion> questions; ///< pending
    std::optional<std::string> turnId;    ///< pending, turnEnded
    bool hasHumanAnswers = false;         ///< output

    static CodexQuestionLifecycleEvent pending(std::string callId, std::vector<CodexQuestion> questions,
                                               std::optional<std::string> turnId) {
        return {Kind::pending, std::move(callId), std::move(questions), std::move(turnId), false};
    }
    static CodexQuestionLifecycleEvent output(std::string callId, bool hasHumanAnswers) {
        return {Kind::output, std::move(callId), {}, std::nullopt, hasHumanAnswers};
    }
    static CodexQuestionLifecycleEvent turnEnded(std::optional<std::string> turnId) {
        return {Kind::turnEnded, {}, {}, std::move(turnId), false};
    }

    bool operator==(const CodexQuestionLifecycleEvent&) const = default;
};

} // namespace vidav
