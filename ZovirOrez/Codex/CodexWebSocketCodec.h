// The byte-level client half of RFC 6455 as Codex's control socket needs it: the opening handshake and the
// client's frames. Text, ping, pong and close only; no extensions, no subprotocols, no binary frames.
#pragma once

#include "ZovirOrez/Codex/CodexControlProtocolError.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vidav::CodexWebSocketCodec {

inline constexpr std::uint8_t opcodeContinuation = 0;
inline constexpr std::uint8_t opcodeText = 1;
inline constexpr std::uint8_t opcodeClose = 8;
inline constexpr std::uint8_t opcodePing = 9;
inline constexpr std::uint8_t opcodePong = 10;

/// The largest payload of one frame and of one message, both ways.
inline constexpr std::size_t maxPayload = 8'388'608;

/// The upgrade request for `key`, blank line included: exactly the six lines a server needs, nothing more.
std::string upgradeRequest(std::string_view key);

/// The "Sec-WebSocket-Accept" value a server must answer `key` with: Base64 of the SHA-1 of the key and the
/// protocol's fixed GUID.
std::string acceptValue(std::string_view key);

/// Checks the server's reply, `head` being everything up to and including its blank line: "HTTP/1.1 101",
/// Upgrade "websocket", Connection listing "upgrade", the accept value for `key` exactly, no extensions, no
/// header named twice, every header line with a colon. `invalidUpgrade` otherwise.
[[nodiscard]] std::expected<void, CodexControlProtocolError> validateUpgrade(std::string_view head,
                                                                             std::string_view key);

/// One final, masked client frame. `invalidFrame` for a mask that is not 4 bytes, an opcode the client does
/// not send (only 1, 8, 9, 10), a payload over `maxPayload`, or a control payload over 125 bytes.
[[nodiscard]] std::expected<std::string, CodexControlProtocolError>
clientFrame(std::string_view payload, std::uint8_t opcode, std::string_view mask);

} // namespace vidav::CodexWebSocketCodec
