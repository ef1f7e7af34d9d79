#include "ZovirOrez/Codex/CodexWebSocketDecoder.h"

#include "ZovirOrez/Codex/CodexWebSocketCodec.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstdint>

namespace vidav {

namespace {

std::uint8_t byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint8_t>(bytes[index]);
}

/// A close frame's payload: empty, or a code a peer may send followed by UTF-8.
bool acceptableClosePayload(std::string_view payload) {
    if (payload.empty())
        return true;
    if (payload.size() == 1)
        return false;
    const unsigned code = (byteAt(payload, 0) << 8) | byteAt(payload, 1);
    if (code < 1000 || code > 4999 || code == 1004 || code == 1005 || code == 1006 || code == 1015)
        return false;
    return isValidUTF8(payload.substr(2));
}

} // namespace

std::expected<std::vector<CodexWebSocketEvent>, CodexControlProtocolError>
CodexWebSocketDecoder::feed(std::string_view bytes) {
    namespace Codec = CodexWebSocketCodec;
    using Error = CodexControlProtocolError;
    // One read never brings more than a frame's worth, so a bigger chunk is refused before it is copied.
    if (bytes.size() > std::max<std::size_t>(limit_ + 14, 16'384))
        return std::unexpected(Error::oversized);
    buffer_.append(bytes);

    std::vector<CodexWebSocketEvent> events;
    while (buffered() >= 2) {
        const std::string_view rest = std::string_view(buffer_).substr(consumed_);
        const std::uint8_t first = byteAt(rest, 0);
        const std::uint8_t second = byteAt(rest, 1);
        if ((first & 0x70) != 0 || (second & 0x80) != 0)
            return std::unexpected(Error::invalidFrame);
        const bool final = (first & 0x80) != 0;
        const std::uint8_t opcode = first & 0x0F;
        if (opcode != Codec::opcodeContinuation && opcode != Codec::opcodeText &&
            opcode != Codec::opcodeClose && opcode != Codec::opcodePing && opcode != Codec::opcodePong)
            return std::unexpected(Error::invalidFrame);
        const std::uint8_t shortLength = second & 0x7F;
        if (opcode >= Codec::opcodeClose && (!final || shortLength >= 126))
            return std::unexpected(Error::invalidFrame);

        std::size_t header = 2;
        std::uint64_t length = shortLength;
        if (shortLength == 126) {
            if (rest.size() < 4)
                break;
            length = (byteAt(rest, 2) << 8) | byteAt(rest, 3);
            if (length <= 125)
                return std::unexpected(Error::invalidFrame);
            header = 4;
        } else if (shortLength == 127) {
            if (rest.size() < 10)
                break;
            if ((byteAt(rest, 2) & 0x80) != 0 ||
                std::all_of(rest.begin() + 2, rest.begin() + 8, [](char c) { return c == 0; }))
                return std::unexpected(Error::invalidFrame);
            length = 0;
            for (std::size_t i = 2; i < 10; ++i)
                length = (length << 8) | byteAt(rest, i);
            header = 10;
        }
        if (length > limit_)
            return std::unexpected(Error::oversized);
        if ((opcode == Codec::opcodeText && fragments_) ||
            (opcode == Codec::opcodeContinuation && !fragments_))
            return std::unexpected(Error::invalidFrame);
        if (rest.size() < header + length)
            break;
        const std::string_view payload = rest.substr(header, length);
        consumed_ += header + length;

        switch (opcode) {
        case Codec::opcodePing:
            events.push_back({CodexWebSocketEvent::Kind::ping, std::string(payload)});
            break;
        case Codec::opcodePong:
            events.push_back({CodexWebSocketEvent::Kind::pong, std::string(payload)});
            break;
        case Codec::opcodeClose:
            if (!acceptableClosePayload(payload))
                return std::unexpected(Error::invalidFrame);
            events.push_back({CodexWebSocketEvent::Kind::close, {}});
            break;
        default: {
            if (opcode == Codec::opcodeText)
                fragments_.emplace();
            if (fragments_->size() + payload.size() > limit_)
                return std::unexpected(Error::oversized);
            fragments_->append(payload);
            if (final) {
                std::string message = std::move(*fragments_);
                fragments_.reset();
                if (!isValidUTF8(message))
                    return std::unexpected(Error::invalidFrame);
                events.push_back({CodexWebSocketEvent::Kind::text, std::move(message)});
            }
        }
        }
    }
    // Drop the decoded frames once they outweigh what is left, so copying stays linear in what arrives.
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > buffer_.size() - consumed_) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    if (buffered() > limit_ + 14)
        return std::unexpected(Error::oversized);
    return events;
}

} // namespace vidav
