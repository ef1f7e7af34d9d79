#include "Vidav/Codex/CodexAppServerHost.h"

#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <utility>

namespace vidav {

CodexAppServerHost CodexAppServerHost::forThisDesktop(asio::io_context& io, MainQueue& mainQueue,
                                                      std::string clientVersion,
                                                      std::shared_ptr<CodexHookTrustModel> trust) {
    CodexAppServerHost host;
    host.trust = std::move(trust);
    host.fallbackPaths = CodexAppServerExecutable::fallbackPaths(VidavHome::current().standardizedPath);
    host.clientVersion = std::move(clientVersion);
    host.makeClient = [&io, &mainQueue](const std::filesystem::path& executable) {
        return CodexAppServerClient::make(executable.string(), CodexAppServerClient::appServerArguments(), io,
                                          mainQueue, environmentWith({}));
    };
    return host;
}

} // namespace vidav
