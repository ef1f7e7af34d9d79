// Which handler takes a message the Codex app-server sends on its own.
#pragma once

#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"

#include <optional>

namespace vidav::CodexAppServerRouting {

enum class Handler {
    threadStarted,
    threadStatusChanged,
    threadClosed,
    serverRequestResolved,
    requestUserInput
};

struct Route {
    Handler handler;
    /// The message's "params" when it is an object, else empty.
    AnyCodableLike::Object params;
    /// The id of a request, as it came.
    std::optional<CodexRequestID> requestId;
    bool operator==(const Route&) const = default;
};

/// The four thread notifications and the one request ("item/tool/requestUserInput") the application handles;
/// absent for any other notification or request (left unanswered) and for answers nobody waits for.
std::optional<Route> route(const CodexJSONRPCMessage& message);

} // namespace vidav::CodexAppServerRouting
