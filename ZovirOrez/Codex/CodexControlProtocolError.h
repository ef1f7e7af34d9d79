// Why the control socket's protocol refused something; each ends the connection.
#pragma once

namespace vidav {

enum class CodexControlProtocolError {
    /// A frame that is not built or accepted: masked, reserved bits or opcodes, bad lengths, close codes.
    invalidFrame,
    /// A handshake reply that is not a WebSocket upgrade for our key.
    invalidUpgrade,
    /// A text message that is not one acceptable JSON-RPC object.
    invalidEnvelope,
    /// A frame, a message, a buffered rest or a handshake reply beyond its limit.
    oversized,
};

} // namespace vidav
