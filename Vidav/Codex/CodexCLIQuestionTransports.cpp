#include "Vidav/Codex/CodexCLIQuestionTransports.h"

#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

namespace vidav {

decltype(CodexCLIQuestionsSetup::transportFactory) codexControlSocketTransports(MainQueue& mainQueue,
                                                                                asio::io_context& io) {
    return CodexCLIQuestionCoordinator::socketTransportFactory(mainQueue, io);
}

} // namespace vidav
