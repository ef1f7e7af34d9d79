// The address of one user-input request on Codex's control socket.
#pragma once

#include "ZovirOrez/Codex/CodexRequestID.h"

#include <cstddef>
#include <string>

namespace vidav {

/// Two questions are the same question exactly when their identities are equal: the same request seen on two
/// connections has two identities, and an integer request id differs from a string of the same digits.
struct CodexCLIRequestIdentity {
    /// The coordinator's token of the connection the request arrived on.
    std::string connectionID;
    CodexRequestID requestID;
    /// Lower-case canonical UUID text.
    std::string threadID;
    std::string turnID;
    /// The tool call that asks.
    std::string itemID;

    bool operator==(const CodexCLIRequestIdentity&) const = default;
};

} // namespace vidav

template <> struct std::hash<vidav::CodexCLIRequestIdentity> {
    std::size_t operator()(const vidav::CodexCLIRequestIdentity& identity) const noexcept;
};

template <> struct std::hash<vidav::CodexRequestID> {
    /// The case, then the payload: the integer 1 and the string "1" hash apart.
    std::size_t operator()(const vidav::CodexRequestID& id) const noexcept;
};
