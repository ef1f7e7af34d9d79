// One JSON-RPC message received from Codex, its classification, and the envelopes written to Codex.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Codex/CodexRequestID.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vidav {

struct CodexJSONRPCMessage {
    /// The peer calls this side and expects an answer with the same id.
    struct Request {
        std::string method;
        CodexRequestID id;
        bool operator==(const Request&) const = default;
    };
    /// The peer informs; no answer.
    struct Notification {
        std::string method;
        bool operator==(const Notification&) const = default;
    };
    /// A success answer; its result stays in `raw`["result"].
    struct Response {
        CodexRequestID id;
        bool operator==(const Response&) const = default;
    };
    /// An error answer; the id may be missing.
    struct Error {
        std::optional<CodexRequestID> id;
        std::int64_t code = 0;
        std::string message;
        bool operator==(const Error&) const = default;
    };
    using Kind = std::variant<Request, Notification, Response, Error>;

    /// The whole object as received; handlers read "params", "result" and the rest from here.
    AnyCodableLike::Object raw;
    Kind kind;

    /// `raw`["params"] when it is an object, else an empty map.
    AnyCodableLike::Object params() const;
    bool operator==(const CodexJSONRPCMessage&) const = default;
};

namespace CodexJSONRPC {

/// Classifies one JSON text: an object with an "error" object is an error answer (whatever else it holds),
/// else one with a string "method" is a request (with an id) or a notification, else one with an id is a
/// success answer. Anything else, text that is no JSON object included, is no message. "jsonrpc" is not
/// examined.
[[nodiscard]] std::optional<CodexJSONRPCMessage> parseMessage(std::string_view line);

/// Bytes read from a peer that sends one JSON object per line, and how far they were searched for a line end,
/// so a long line arriving in many chunks is searched once.
struct LineBuffer {
    std::string bytes;
    std::size_t searched = 0;
};

/// Takes every complete line off the front of `buffer` and classifies it; empty lines and lines that are no
/// message are dropped. A carriage return before the line feed stays in the line (JSON white space). The
/// unfinished line stays in the buffer.
std::vector<CodexJSONRPCMessage> drainMessages(LineBuffer& buffer);

/// The line of a request: "jsonrpc" "2.0", the id, the method and "params" when given; ends with a line feed.
std::string requestLine(std::int64_t id, std::string_view method,
                        const std::optional<AnyCodableLike>& params);
/// The line of a notification, "params" only when given.
std::string notificationLine(std::string_view method, const std::optional<AnyCodableLike>& params);
/// The line answering the peer's request `id` (in the form it came), "result" an empty object when not given.
std::string responseLine(const CodexRequestID& id, const std::optional<AnyCodableLike>& result);

} // namespace CodexJSONRPC

} // namespace vidav
