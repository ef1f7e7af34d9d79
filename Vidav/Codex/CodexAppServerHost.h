// What the app-server watcher needs from outside the application state: the desktop app's presence, where
// the app-server's executable may be, how a client is made, and the hook-trust model it arms.
#pragma once

#include "Vidav/Codex/CodexAppPresence.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <asio/io_context.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {

struct CodexAppServerHost {
    std::shared_ptr<CodexAppPresence> presence = std::make_shared<CodexAppPresence>();
    std::shared_ptr<CodexHookTrustModel> trust = std::make_shared<CodexHookTrustModel>();
    /// Tried after the running bundles; empty until the application names them.
    std::vector<std::filesystem::path> fallbackPaths;
    /// A client of the app-server at `executable`; absent when none can be made (no I/O thread).
    std::function<std::shared_ptr<CodexAppServerClient>(const std::filesystem::path& executable)> makeClient;
    /// The version the handshake names.
    std::string clientVersion = "dev";

    /// The application's host on this desktop: Linux has no Codex desktop app, so the presence never reports
    /// it running and no client starts, but the watcher still follows the "codex" switch and arms `trust`'s
    /// watch. A client would run on `io`'s thread in this process's environment, naming `clientVersion`;
    /// `io` and `mainQueue` outlive the host.
    static CodexAppServerHost forThisDesktop(asio::io_context& io, MainQueue& mainQueue,
                                             std::string clientVersion,
                                             std::shared_ptr<CodexHookTrustModel> trust);
};

} // namespace vidav
