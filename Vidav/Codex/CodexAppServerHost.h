// What the app-server watcher needs from outside the application state: the desktop app's presence, where
// the app-server's executable may be, how a client is made, and the hook-trust model it arms.
#pragma once

#include "Vidav/Codex/CodexAppPresence.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"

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
};

} // namespace vidav
