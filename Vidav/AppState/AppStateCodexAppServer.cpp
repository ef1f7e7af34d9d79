// The Codex app-server watcher: follows the "codex" switch and the desktop app's presence, runs the one
// client, its handshake and the inventory timer, routes the app-server's messages, and removes the cards the
// connection produced when it ends.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "Vidav/Codex/CodexAppServerRouting.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>

namespace vidav {

bool AppState::codexAppServerEnabled() const {
    return ConfigInstaller::isEnabled("codex", settings_);
}

void AppState::startCodexAppServerWatcher() {
    armCodexAppServerEnablementObserver();
    if (!codexAppServerEnabled())
        return;
    services_.codexAppServer->trust->arm();
    if (codexAppServerObserversArmed_)
        return;
    codexAppServerObserversArmed_ = true;
    const std::weak_ptr<bool> alive = alive_;
    services_.codexAppServer->presence->observe(
        [this, alive] {
            mainQueue_.post([this, alive] {
                if (alive.lock())
                    startCodexAppServerClientIfPossible();
            });
        },
        [this, alive] {
            mainQueue_.post([this, alive] {
                if (!alive.lock())
                    return;
                stopCodexAppServerClient(StatusRemovalReason::sessionDied);
                for (const auto& sessionId : adoptedCodexAppCardIds()) {
                    const auto card = sessions_.find(sessionId);
                    if (card != sessions_.end() && card->second.isTombstone)
                        continue;
                    removeSession(sessionId, StatusRemovalReason::sessionDied);
                }
            });
        });
    if (!services_.codexAppServer->presence->runningBundles().empty())
        startCodexAppServerClientIfPossible();
}

void AppState::reconcileCodexAppServerEnablement() {
    if (codexAppServerEnabled()) {
        startCodexAppServerWatcher();
        return;
    }
    const bool hasAppCards = std::ranges::any_of(sessions_, [](const auto& entry) {
        return entry.first.starts_with(StatusDriverRouting::codexAppSessionPrefix);
    });
    if (codexAppServerObserversArmed_ || codexAppServerClient_ || hasAppCards)
        disarmCodexAppServerWatcher(StatusRemovalReason::cardWithdrawn);
}

void AppState::disarmCodexAppServerWatcher(StatusRemovalReason reason) {
    services_.codexAppServer->trust->disarm();
    if (codexAppServerObserversArmed_) {
        services_.codexAppServer->presence->stopObserving();
        codexAppServerObserversArmed_ = false;
    }
    stopCodexAppServerClient(reason);
}

void AppState::armCodexAppServerEnablementObserver() {
    if (codexAppServerEnablementObserver_)
        return;
    const std::weak_ptr<bool> alive = alive_;
    codexAppServerEnablementObserver_ = settings_.observeKey("cli_enabled_codex", [this, alive] {
        // The write may come from any thread; the reconcile runs on the main thread, after the writer is
        // done.
        mainQueue_.post([this, alive] {
            if (alive.lock())
                reconcileCodexAppServerEnablement();
        });
    });
}

void AppState::removeCodexAppServerEnablementObserver() {
    if (!codexAppServerEnablementObserver_)
        return;
    settings_.removeKeyObserver(*codexAppServerEnablementObserver_);
    codexAppServerEnablementObserver_.reset();
}

void AppState::startCodexAppServerClientIfPossible() {
    if (!codexAppServerEnabled() || codexAppServerClient_)
        return;
    auto& host = *services_.codexAppServer;
    const auto executable =
        CodexAppServerExecutable::find(host.presence->runningBundles(), host.fallbackPaths);
    if (!executable || !host.makeClient)
        return;
    auto client = host.makeClient(*executable);
    if (!client)
        return;
    const std::weak_ptr<bool> alive = alive_;
    client->onMessage = [this, alive](CodexJSONRPCMessage message) {
        mainQueue_.post([this, alive, message = std::move(message)] {
            if (alive.lock())
                handleCodexAppServerMessage(message);
        });
    };
    client->onExit = [this, alive](int status) {
        mainQueue_.post([this, alive, status] {
            if (!alive.lock())
                return;
            log("AppState", std::string("Codex app-server exited with status ") + std::to_string(status));
            codexAppServerChildExited();
        });
    };
    if (auto started = client->start(); !started) {
        log("AppState", std::string("Codex app-server did not start: ") + started.error().message);
        client->stop();
        return;
    }
    const std::weak_ptr<CodexAppServerClient> weakClient = client;
    const double timeout = std::chrono::duration<double>(codexAppServerHandshakeTimeout).count();
    client->initializeHandshake("Vidav", host.clientVersion, timeout,
                                [this, alive, weakClient](CodexTrustRPC::Result result) {
                                    if (!result)
                                        return;
                                    mainQueue_.post([this, alive, weakClient] {
                                        if (!alive.lock())
                                            return;
                                        // A handshake that ends after its client was replaced starts nothing.
                                        const auto client = weakClient.lock();
                                        if (!client || client != codexAppServerClient_)
                                            return;
                                        startCodexAppServerPoll();
                                        services_.codexAppServer->trust->clientDidConnect(client);
                                    });
                                });
    codexAppServerClient_ = std::move(client);
}

void AppState::codexAppServerChildExited() {
    stopCodexAppServerPoll();
    codexAppServerClient_.reset();
    services_.codexAppServer->trust->clearClient();
    removeCodexAppServerSessions(StatusRemovalReason::sessionEnded);
}

void AppState::stopCodexAppServerClient(StatusRemovalReason reason) {
    stopCodexAppServerPoll();
    if (codexAppServerClient_) {
        codexAppServerClient_->stop();
        codexAppServerClient_.reset();
    }
    services_.codexAppServer->trust->clearClient();
    removeCodexAppServerSessions(reason);
}

void AppState::removeCodexAppServerSessions(StatusRemovalReason reason) {
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : sessions_) {
        if (sessionId.starts_with(StatusDriverRouting::codexAppSessionPrefix) &&
            !CodexTerminalRule::isLocalCodexTerminalCard(card, sessionId))
            ids.push_back(sessionId);
    }
    for (const auto& sessionId : ids)
        removeSession(sessionId, reason);
}

std::vector<std::string> AppState::adoptedCodexAppCardIds() const {
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : sessions_) {
        if (card.source == "codex" && card.termBundleId == CodexAppServerExecutable::codexBundleIdentifier &&
            !card.codexAppBundleIsProcessGuess &&
            !CodexTerminalRule::isLocalCodexTerminalCard(card, sessionId))
            ids.push_back(sessionId);
    }
    return ids;
}

void AppState::startCodexAppServerPoll() {
    if (codexAppServerPollTimer_)
        return;
    pollCodexAppServerThreads();
    codexAppServerPollTimer_ =
        scheduleRepeating(codexAppServerPollInterval, [this] { pollCodexAppServerThreads(); });
}

void AppState::stopCodexAppServerPoll() {
    if (codexAppServerPollTimer_) {
        codexAppServerPollTimer_->cancel();
        codexAppServerPollTimer_.reset();
    }
    ++codexInventoryPollGeneration_;
    codexInventoryPollActive_ = false;
}

void AppState::handleCodexAppServerMessage(const CodexJSONRPCMessage& message) {
    const auto routed = CodexAppServerRouting::route(message);
    if (!routed)
        return;
    using Handler = CodexAppServerRouting::Handler;
    const auto& params = routed->params;
    switch (routed->handler) {
    case Handler::threadStarted:
        return applyCodexThreadStartedNotification(params);
    case Handler::threadStatusChanged:
        return applyCodexThreadStatusNotification(params);
    case Handler::threadClosed:
        return applyCodexThreadClosedNotification(params);
    case Handler::serverRequestResolved:
        return applyCodexServerRequestResolvedNotification(params);
    case Handler::requestUserInput:
        return applyCodexRequestUserInput(params, *routed->requestId);
    }
}

} // namespace vidav
