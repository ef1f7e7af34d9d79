// The real transports of the command-line question controller, for `CodexCLIQuestionsSetup`. A header of its
// own: the coordinator's header does not mix with Qt's keywords in the files that start the application.
#pragma once

#include "Vidav/Codex/CodexCLIQuestionsSetup.h"

namespace asio {
class io_context;
}

namespace vidav {

class MainQueue;

/// Transports to Codex's control socket, their I/O on `io`, their callbacks on `mainQueue`.
decltype(CodexCLIQuestionsSetup::transportFactory) codexControlSocketTransports(MainQueue& mainQueue,
                                                                                asio::io_context& io);

} // namespace vidav
