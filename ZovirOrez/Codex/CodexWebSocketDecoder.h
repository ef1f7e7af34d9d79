// The incremental decoder of a WebSocket server's frames, as Codex's control socket sends them.
#pragma once

#include "ZovirOrez/Codex/CodexControlProtocolError.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// One event decoded from the server's frames.
struct CodexWebSocketEvent {
    enum class Kind {
        /// A whole text message, reassembled and checked to be UTF-8.
        text,
        ping,
        pong,
        /// The server closes; its code and reason are checked, then dropped.
        close,
    };
    Kind kind = Kind::text;
    std::string bytes;

    bool operator==(const CodexWebSocketEvent&) const = default;
};

/// Feed it the bytes as they arrive; it returns the events they complete. Server frames are never masked;
/// lengths must use their shortest form; control frames are final and at most 125 bytes, and may come
/// between the fragments of a text message. The first violation is an error, and the caller then drops the
/// connection: the decoder is not used again.
class CodexWebSocketDecoder {
public:
    explicit CodexWebSocketDecoder(std::size_t limit) : limit_(limit) {}

    /// The events these bytes complete, in order; an error drops them all. A frame announcing more than the
    /// limit is `oversized` as soon as its header is in, before its payload arrives.
    [[nodiscard]] std::expected<std::vector<CodexWebSocketEvent>, CodexControlProtocolError>
    feed(std::string_view bytes);

    /// Bytes received and not yet consumed as whole frames.
    std::size_t buffered() const { return buffer_.size() - consumed_; }
    /// Whether a fragmented text message is being reassembled.
    bool hasOpenMessage() const { return fragments_.has_value(); }

private:
    /// Received bytes; the first `consumed_` of them are frames already decoded. They are dropped in one move
    /// once they are the larger part, so a message arriving in many chunks costs time linear in its size.
    std::string buffer_;
    std::size_t consumed_ = 0;
    std::optional<std::string> fragments_;
    std::size_t limit_;
};

} // namespace vidav
