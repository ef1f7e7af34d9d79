// Every change the question coordinator reports to its owner.
#pragma once

#include "ZovirOrez/Codex/CodexCLIConnectionState.h"
#include "ZovirOrez/Codex/CodexCLIQuestion.h"

#include <variant>

namespace vidav {

struct CodexCLIQuestionEvent {
    /// The connection state changed (once per change).
    struct Connection {
        CodexCLIConnectionState state;
        bool operator==(const Connection&) const = default;
    };
    /// A new question can be shown and answered.
    struct Question {
        CodexCLIQuestion question;
        bool operator==(const Question&) const = default;
    };
    /// The question is over on Codex's side and will not come back on this connection.
    struct Resolved {
        CodexCLIRequestIdentity identity;
        bool operator==(const Resolved&) const = default;
    };
    /// The question is still open on Codex's side but can no longer be answered from here.
    struct CapabilityLost {
        CodexCLIRequestIdentity identity;
        bool operator==(const CapabilityLost&) const = default;
    };

    std::variant<Connection, Question, Resolved, CapabilityLost> kind;

    static CodexCLIQuestionEvent connection(CodexCLIConnectionState state) { return {Connection{state}}; }
    static CodexCLIQuestionEvent question(CodexCLIQuestion question) {
        return {Question{std::move(question)}};
    }
    static CodexCLIQuestionEvent resolved(CodexCLIRequestIdentity identity) {
        return {Resolved{std::move(identity)}};
    }
    static CodexCLIQuestionEvent capabilityLost(CodexCLIRequestIdentity identity) {
        return {CapabilityLost{std::move(identity)}};
    }

    bool operator==(const CodexCLIQuestionEvent&) const = default;
};

} // namespace vidav
