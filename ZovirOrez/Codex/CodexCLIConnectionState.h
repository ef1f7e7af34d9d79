// Where the question coordinator's connection to Codex's control socket stands.
#pragma once

namespace vidav {

enum class CodexCLIConnectionState {
    /// No connection and none wanted.
    disconnected,
    /// An attempt or its handshake is under way.
    connecting,
    /// Questions can arrive and be answered.
    connected,
    /// The socket could not be used or was lost; stays until the owner asks again.
    unavailable,
};

} // namespace vidav
