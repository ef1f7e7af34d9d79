// What became of one message written to Codex's control socket.
#pragma once

namespace vidav {

enum class CodexCLIWriteOutcome {
    /// Every byte of the frame was accepted by the socket.
    written,
    /// No byte was sent: the connection was not open, the message could not be framed, or the first send
    /// failed.
    failedBeforeWrite,
    /// Some bytes went out before the write failed or ran out of time: Codex may or may not have the message.
    deliveryUncertain,
};

} // namespace vidav
