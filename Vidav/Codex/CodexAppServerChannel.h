// The Codex app-server watcher: one client of the app-server runs while "codex" is enabled, the Codex desktop
// app runs and its executable is found. The channel follows the switch and the app's presence, starts the
// client, shakes hands, ticks the inventory timer, hands every message the app-server sends on its own to its
// links, and removes the "codexapp:" cards the connection produced when it ends. It owns the client, the
// observers it armed and the timer; it changes cards only through the card store. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Codex/AppServerConnection.h"
#include "Vidav/Codex/AppServerTraffic.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/Codex/CodexAppServerHost.h"
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class CodexAppServerChannel : public AppServerConnection {
public:
    /// What the channel is given: the host the client comes from, the queue its callbacks and polls hop on,
    /// and what the desktop app's threads do with the connection. The settings are where the "codex" switch
    /// lives; posted work runs only while `alive` holds true.
    struct Links : ChannelBasics {
        std::shared_ptr<CodexAppServerHost> host;
        /// Where the messages the app-server sends on its own and the inventory ticks go.
        Port<AppServerTraffic> traffic;
        // What it asks of the state's chores (in the basics): where the log lines go.
    };

    /// The category the channel's log lines go under.
    static constexpr std::string_view logCategory = "AppState";
    static constexpr Duration handshakeTimeout = std::chrono::seconds(10);
    static constexpr Duration pollInterval = std::chrono::seconds(30);

    CodexAppServerChannel(CardStore& store, Links links);
    CodexAppServerChannel(const CodexAppServerChannel&) = delete;
    CodexAppServerChannel& operator=(const CodexAppServerChannel&) = delete;

    /// The "codex" switch is on.
    bool enabled() const;
    /// Called at launch and by every reconcile; idempotent.
    void start();
    /// Brings the watcher in line with the "codex" switch; runs after every change of it.
    void reconcileEnablement();
    /// Disarms the trust watch, the presence observers and the client; removed cards get `reason`.
    void disarm(StatusRemovalReason reason);
    /// Stops following the "codex" switch (at termination).
    void stopFollowingSwitch();
    /// Cancels the timer and stops the client without touching a card (the owner is going away).
    void shutDown();
    /// Stops the inventory timer and drops the replies still out.
    void stopPoll();

    /// The hook cards of the Codex desktop app's threads (not process guesses, not local terminal cards).
    std::vector<std::string> adoptedAppCardIds() const;
    const std::shared_ptr<CodexAppServerClient>& client() const override { return client_; }
    bool observersArmed() const { return observersArmed_; }
    bool pollRunning() const { return pollTimer_.has_value(); }
    /// How many timer ticks found the client connected (each may start one inventory poll).
    std::uint64_t pollCount() const { return pollCount_; }

private:
    void armEnablementObserver();
    void startClientIfPossible();
    void childExited();
    void stopClient(StatusRemovalReason reason);
    void removeConnectionCards(StatusRemovalReason reason);
    void startPoll();
    void tick();

    CardStore& store_;
    Links links_;
    std::shared_ptr<CodexAppServerClient> client_;
    bool observersArmed_ = false;
    std::optional<SettingsBackend::KeyObserverID> enablementObserver_;
    std::optional<CancelHandle> pollTimer_;
    std::uint64_t pollCount_ = 0;
};

} // namespace vidav
