// How the watcher follows the switch and the desktop app, runs its one client and takes the connection's
// cards down with it.
#include "Vidav/Codex/CodexAppServerChannel.h"

#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/RepeatingTask.h"

#include <algorithm>
#include <utility>

namespace vidav {

CodexAppServerChannel::CodexAppServerChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

bool CodexAppServerChannel::enabled() const {
    return ConfigInstaller::isEnabled("codex", *links_.settings);
}

void CodexAppServerChannel::start() {
    armEnablementObserver();
    if (!enabled())
        return;
    links_.host->trust->arm();
    if (observersArmed_)
        return;
    observersArmed_ = true;
    const std::weak_ptr<bool> alive = links_.alive;
    links_.host->presence->observe(
        [this, alive] {
            links_.mainQueue->post([this, alive] {
                if (alive.lock())
                    startClientIfPossible();
            });
        },
        [this, alive] {
            links_.mainQueue->post([this, alive] {
                if (!alive.lock())
                    return;
                stopClient(StatusRemovalReason::sessionDied);
                for (const auto& sessionId : adoptedAppCardIds()) {
                    const SessionSnapshot* card = store_.card(sessionId);
                    if (card != nullptr && card->isTombstone)
                        continue;
                    store_.remove(sessionId, StatusRemovalReason::sessionDied);
                }
            });
        });
    if (!links_.host->presence->runningBundles().empty())
        startClientIfPossible();
}

void CodexAppServerChannel::reconcileEnablement() {
    if (enabled()) {
        start();
        return;
    }
    const bool hasAppCards = std::ranges::any_of(store_.cards(), [](const auto& entry) {
        return entry.first.starts_with(StatusDriverRouting::codexAppSessionPrefix);
    });
    if (observersArmed_ || client_ || hasAppCards)
        disarm(StatusRemovalReason::cardWithdrawn);
}

void CodexAppServerChannel::disarm(StatusRemovalReason reason) {
    links_.host->trust->disarm();
    if (observersArmed_) {
        links_.host->presence->stopObserving();
        observersArmed_ = false;
    }
    stopClient(reason);
}

void CodexAppServerChannel::armEnablementObserver() {
    if (enablementObserver_)
        return;
    const std::weak_ptr<bool> alive = links_.alive;
    enablementObserver_ = links_.settings->observeKey("cli_enabled_codex", [this, alive] {
        // The write may come from any thread; the reconcile runs on the main thread, after the writer is
        // done.
        links_.mainQueue->post([this, alive] {
            if (alive.lock())
                reconcileEnablement();
        });
    });
}

void CodexAppServerChannel::stopFollowingSwitch() {
    if (!enablementObserver_)
        return;
    links_.settings->removeKeyObserver(*enablementObserver_);
    enablementObserver_.reset();
}

void CodexAppServerChannel::shutDown() {
    if (pollTimer_)
        pollTimer_->cancel();
    if (client_)
        client_->stop();
}

void CodexAppServerChannel::startClientIfPossible() {
    if (!enabled() || client_)
        return;
    CodexAppServerHost& host = *links_.host;
    const auto executable =
        CodexAppServerExecutable::find(host.presence->runningBundles(), host.fallbackPaths);
    if (!executable || !host.makeClient)
        return;
    auto client = host.makeClient(*executable);
    if (!client)
        return;
    const std::weak_ptr<bool> alive = links_.alive;
    client->onMessage = [this, alive](CodexJSONRPCMessage message) {
        links_.mainQueue->post([this, alive, message = std::move(message)] {
            if (alive.lock())
                links_.traffic->receive(message);
        });
    };
    client->onExit = [this, alive](int status) {
        links_.mainQueue->post([this, alive, status] {
            if (!alive.lock())
                return;
            links_.chores->log(logCategory,
                               std::string("Codex app-server exited with status ") + std::to_string(status));
            childExited();
        });
    };
    if (auto started = client->start(); !started) {
        links_.chores->log(logCategory,
                           std::string("Codex app-server did not start: ") + started.error().message);
        client->stop();
        return;
    }
    const std::weak_ptr<CodexAppServerClient> weakClient = client;
    const double timeout = std::chrono::duration<double>(handshakeTimeout).count();
    client->initializeHandshake("Vidav", host.clientVersion, timeout,
                                [this, alive, weakClient](CodexTrustRPC::Result result) {
                                    if (!result)
                                        return;
                                    links_.mainQueue->post([this, alive, weakClient] {
                                        if (!alive.lock())
                                            return;
                                        // A handshake that ends after its client was replaced starts nothing.
                                        const auto connected = weakClient.lock();
                                        if (!connected || connected != client_)
                                            return;
                                        startPoll();
                                        links_.host->trust->clientDidConnect(connected);
                                    });
                                });
    client_ = std::move(client);
}

void CodexAppServerChannel::childExited() {
    stopPoll();
    client_.reset();
    links_.host->trust->clearClient();
    removeConnectionCards(StatusRemovalReason::sessionEnded);
}

void CodexAppServerChannel::stopClient(StatusRemovalReason reason) {
    stopPoll();
    if (client_) {
        client_->stop();
        client_.reset();
    }
    links_.host->trust->clearClient();
    removeConnectionCards(reason);
}

void CodexAppServerChannel::removeConnectionCards(StatusRemovalReason reason) {
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : store_.cards()) {
        if (sessionId.starts_with(StatusDriverRouting::codexAppSessionPrefix) &&
            !CodexTerminalRule::isLocalCodexTerminalCard(card, sessionId))
            ids.push_back(sessionId);
    }
    for (const auto& sessionId : ids)
        store_.remove(sessionId, reason);
}

std::vector<std::string> CodexAppServerChannel::adoptedAppCardIds() const {
    std::vector<std::string> ids;
    for (const auto& [sessionId, card] : store_.cards()) {
        if (card.source == "codex" && card.termBundleId == CodexAppServerExecutable::codexBundleIdentifier &&
            !card.codexAppBundleIsProcessGuess &&
            !CodexTerminalRule::isLocalCodexTerminalCard(card, sessionId))
            ids.push_back(sessionId);
    }
    return ids;
}

void CodexAppServerChannel::startPoll() {
    if (pollTimer_)
        return;
    tick();
    pollTimer_ = scheduleRepeating(*links_.mainQueue, pollInterval, links_.alive, [this] { tick(); });
}

void CodexAppServerChannel::tick() {
    if (!enabled() || !client_)
        return;
    ++pollCount_;
    links_.traffic->runInventoryPoll();
}

void CodexAppServerChannel::stopPoll() {
    if (pollTimer_) {
        pollTimer_->cancel();
        pollTimer_.reset();
    }
    links_.traffic->dropInventoryPoll();
}

} // namespace vidav
