// The ways a request to the Codex app-server can end without an answer.
#pragma once

#include <cstdint>
#include <string>

namespace vidav {

struct CodexAppServerError {
    enum class Kind {
        /// The executable to start is not an executable file; `message` is its path.
        executableMissing,
        /// The child could not be started; `message` says why.
        processLaunchFailed,
        /// Writing to the child's input failed; `message` says why.
        writeFailed,
        /// The peer answered with an error object: its `code` and `message`.
        requestFailed,
        /// Sent while no child runs, or still waiting when the child ended or the client stopped.
        notConnected,
        /// No answer within the request's time-out.
        requestTimedOut,
    };
    Kind kind = Kind::notConnected;
    std::int64_t code = 0;
    std::string message;

    static CodexAppServerError of(Kind kind, std::string message = {}) {
        return {kind, 0, std::move(message)};
    }
    static CodexAppServerError requestFailed(std::int64_t code, std::string message) {
        return {Kind::requestFailed, code, std::move(message)};
    }
    bool operator==(const CodexAppServerError&) const = default;
};

} // namespace vidav
