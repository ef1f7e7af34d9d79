// The Codex hook-trust model as the app-server watcher drives it. Stand-in: it keeps the flags and the client
// the watcher hands it and records each call; the Codex home watch and the trust reads come with the trust
// prompt.
#pragma once

#include "Vidav/CodexTrust/CodexTrustRPC.h"

#include <memory>
#include <string>
#include <vector>

namespace vidav {

/// Lives on the main thread.
class CodexHookTrustModel {
public:
    /// The Codex home watch should run.
    bool armed = false;

    /// Starts the Codex home watch unless one runs; true only when it started a new one.
    bool armWatch();
    /// Re-reads the trust detection (and asks the app-server when a client is connected).
    void refresh();
    /// Clears `armed`, drops the watch and invalidates reads in flight.
    void disarm();
    /// The app-server finished its handshake; the model may send through `client` while it lives.
    void clientDidConnect(std::weak_ptr<CodexTrustRPC> client);
    /// Forgets the app-server connection.
    void clearClient();
    std::shared_ptr<CodexTrustRPC> client() const { return client_.lock(); }

    /// The calls made so far, by name, in order ("armWatch", "refresh", "disarm", "clientDidConnect",
    /// "clearClient"), the latest 256.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    void record(const char* call);
    bool watching_ = false;
    std::weak_ptr<CodexTrustRPC> client_;
    std::vector<std::string> calls_;
};

} // namespace vidav
