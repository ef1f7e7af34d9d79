// The question coordinator, the application's one client of Codex's control socket: so far the records it
// keys its bookkeeping by and the check of a thread it may join.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Codex/CodexRequestID.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vidav {

class CodexCLIQuestionCoordinator {
public:
    /// Where one question stands in Codex, whatever connection or request id carried it.
    struct Fact {
        std::string thread;
        std::string turn;
        /// The item id of the tool call that asks.
        std::string item;
        bool operator==(const Fact&) const = default;
    };

    /// One server request that Codex resolved, in its thread.
    struct Resolution {
        std::string thread;
        CodexRequestID request;
        bool operator==(const Resolution&) const = default;
    };

    /// Whether a "thread/read" result (absent when the read failed or timed out) shows the thread `thread`
    /// (a UUID in lower-case canonical text), running in an absolute folder, active. The result's id may be
    /// in either case; `thread` must be lower case to match.
    static bool validActive(const AnyCodableLike* result, std::string_view thread);
};

} // namespace vidav

template <> struct std::hash<vidav::CodexCLIQuestionCoordinator::Fact> {
    std::size_t operator()(const vidav::CodexCLIQuestionCoordinator::Fact& fact) const noexcept;
};

template <> struct std::hash<vidav::CodexCLIQuestionCoordinator::Resolution> {
    std::size_t operator()(const vidav::CodexCLIQuestionCoordinator::Resolution& resolution) const noexcept;
};
