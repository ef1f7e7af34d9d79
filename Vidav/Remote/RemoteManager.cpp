#include "Vidav/Remote/RemoteManager.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/ThreadSignalStack.h"

#include <algorithm>

namespace vidav {
namespace {

const Logger& remoteManagerLogger() {
    static const Logger logger("RemoteManager");
    return logger;
}

} // namespace

ThreadedRemoteInstaller::ThreadedRemoteInstaller(MainQueue& mainQueue, const SettingsBackend& settings,
                                                 std::string sshPath)
    : mainQueue_(mainQueue), settings_(settings), sshPath_(std::move(sshPath)) {}

ThreadedRemoteInstaller::~ThreadedRemoteInstaller() {
    stop();
}

void ThreadedRemoteInstaller::stop() {
    stopped_ = true;
    // Every thread is asked first, so their commands end together rather than one after another.
    for (Worker& worker : threads_)
        worker.thread.request_stop();
    threads_.clear();
}

void ThreadedRemoteInstaller::run(std::function<void(std::stop_token)> work) {
    if (stopped_)
        return;
    std::erase_if(threads_, [](const Worker& worker) { return worker.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::jthread([work = std::move(work), done](std::stop_token stop) {
                            const ThreadSignalStack signalStack;
                            work(stop);
                            done->store(true);
                        }),
                        done});
}

void ThreadedRemoteInstaller::prepareRemoteSocketPath(
    const RemoteHost& host, std::function<void(std::expected<std::string, std::string>)> done) {
    run([this, host, done = std::move(done)](std::stop_token stop) {
        auto path = RemoteInstaller::prepareRemoteSocketPath(sshPath_, host, stop);
        if (!stop.stop_requested())
            mainQueue_.post([done, path = std::move(path)] { done(path); });
    });
}

void ThreadedRemoteInstaller::installAll(const RemoteHost& host, const std::string& remoteSocketPath,
                                         std::function<void(RemoteInstallResult)> done) {
    run([this, host, remoteSocketPath, agents = RemoteInstaller::customAgents(settings_),
         done = std::move(done)](std::stop_token stop) {
        RemoteInstallResult result =
            RemoteInstaller::installAll(sshPath_, host, remoteSocketPath, agents, stop);
        if (!stop.stop_requested())
            mainQueue_.post([done, result = std::move(result)] { done(result); });
    });
}

RemoteManager::RemoteManager(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), alive_(std::make_shared<RemoteManager*>(this)) {
    load();
}

RemoteManager::~RemoteManager() {
    alive_.reset();
    for (auto& [id, task] : reconnectTasks_)
        task.cancel();
    for (auto& [id, forwarder] : forwarders_) {
        forwarder->setOnStatusChange(nullptr);
        forwarder->disconnect();
        closeHostSocket(id);
    }
}

void RemoteManager::setHostSockets(RemoteHostSockets sockets) {
    collaborators_.hostSockets = std::move(sockets);
}

void RemoteManager::closeHostSocket(const std::string& id) {
    if (collaborators_.hostSockets.close)
        collaborators_.hostSockets.close(id);
}

std::vector<RemoteHost> RemoteManager::hosts() const {
    std::vector<RemoteHost> readable;
    for (const StoredRemoteHost& element : stored_)
        if (element.host)
            readable.push_back(*element.host);
    return readable;
}

ForwardStatus RemoteManager::connectionStatus(const std::string& id) const {
    const auto found = connectionStatus_.find(id);
    return found == connectionStatus_.end() ? ForwardStatus::disconnected() : found->second;
}

bool RemoteManager::installRunning(const std::string& id) const {
    const auto found = installRunning_.find(id);
    return found != installRunning_.end() && found->second;
}

std::optional<std::string> RemoteManager::lastMessage(const std::string& id) const {
    const auto found = lastMessage_.find(id);
    if (found == lastMessage_.end())
        return std::nullopt;
    return found->second;
}

RemoteManager::ObserverID RemoteManager::addObserver(std::function<void()> observer) {
    return observers_.add(std::move(observer));
}

void RemoteManager::removeObserver(ObserverID id) {
    observers_.remove(id);
}

void RemoteManager::publish() {
    observers_.notify();
}

void RemoteManager::load() {
    const auto text = collaborators_.settings.string(std::string(RemoteHostList::hostsKey));
    stored_ = text ? RemoteHostList::decode(*text) : std::vector<StoredRemoteHost>{};
}

void RemoteManager::save() {
    collaborators_.settings.setValue(std::string(RemoteHostList::hostsKey),
                                     JSONValue(RemoteHostList::encode(stored_)));
}

void RemoteManager::startup() {
    for (const RemoteHost& host : hosts())
        if (host.autoConnect)
            connect(host.id);
}

void RemoteManager::shutdown() {
    for (const RemoteHost& host : hosts())
        disconnect(host.id);
}

bool RemoteManager::addHost(const RemoteHost& host) {
    if (host.looksLikeOption()) {
        remoteManagerLogger().error("Refused a remote host whose host or user would reach ssh as an option");
        return false;
    }
    stored_.push_back({host, host.toJSON()});
    save();
    publish();
    return true;
}

bool RemoteManager::updateHost(const RemoteHost& host) {
    if (host.looksLikeOption()) {
        remoteManagerLogger().error("Refused a remote host whose host or user would reach ssh as an option");
        return false;
    }
    const auto found = std::ranges::find_if(stored_, [&](const StoredRemoteHost& element) {
        return element.host && element.host->id == host.id;
    });
    if (found == stored_.end())
        return true;
    const bool wasConnected = connectionStatus(host.id) == ForwardStatus::connected();
    const RemoteHost old = *found->host;
    *found = {host, host.toJSON()};
    save();
    const bool connectionChanged = old.host != host.host || old.user != host.user || old.port != host.port ||
                                   old.identityFile != host.identityFile || old.authSocket != host.authSocket;
    // A renamed host's events carry its new name from now on: its socket stays, with the name it stamps.
    if (old.name != host.name && forwarders_.contains(host.id) && collaborators_.hostSockets.open)
        (void)collaborators_.hostSockets.open(host);
    if (wasConnected && connectionChanged) {
        disconnect(host.id);
        cancelScheduledReconnect(host.id);
        reconnectAttempts_.erase(host.id);
        connectInternal(host.id);
    }
    publish();
    return true;
}

void RemoteManager::removeHost(const std::string& id) {
    disconnect(id);
    std::erase_if(stored_,
                  [&](const StoredRemoteHost& element) { return element.host && element.host->id == id; });
    connectionStatus_[id] = ForwardStatus::disconnected();
    installRunning_[id] = false;
    lastMessage_.erase(id);
    save();
    publish();
}

void RemoteManager::connect(const std::string& id) {
    cancelScheduledReconnect(id);
    reconnectAttempts_.erase(id);
    connectInternal(id);
    publish();
}

void RemoteManager::disconnect(const std::string& id) {
    cancelScheduledReconnect(id);
    reconnectAttempts_.erase(id);
    if (const auto found = forwarders_.find(id); found != forwarders_.end()) {
        found->second->disconnect();
        forwarders_.erase(found);
    }
    remoteSocketPaths_.erase(id);
    closeHostSocket(id);
    connectionStatus_[id] = ForwardStatus::disconnected();
    installRunning_[id] = false;
    if (onDisconnect)
        onDisconnect(id);
    publish();
}

void RemoteManager::connectInternal(const std::string& id) {
    const auto found = std::ranges::find_if(
        stored_, [&](const StoredRemoteHost& element) { return element.host && element.host->id == id; });
    if (found == stored_.end())
        return;
    const RemoteHost host = *found->host;
    if (host.sshTarget().empty()) {
        connectionStatus_[id] = ForwardStatus::failed("invalid host");
        lastMessage_[id] = "invalid host";
        return;
    }
    auto& forwarder = forwarders_[id];
    if (!forwarder)
        forwarder = collaborators_.makeForward();
    // The status handler keeps the record as it was at this connect: a later update counts from the next one.
    forwarder->setOnStatusChange([weak = std::weak_ptr<RemoteManager*>(alive_),
                                  &queue = collaborators_.mainQueue, host](const ForwardStatus& status) {
        queue.post([weak, host, status] {
            if (const auto alive = weak.lock())
                (*alive)->handleStatusChange(status, host);
        });
    });
    connectionStatus_[id] = ForwardStatus::connecting();
    lastMessage_[id] = host.sshTarget() + (host.port ? ":" + std::to_string(*host.port) : "");

    const std::weak_ptr<RemoteForward> target = forwarder;
    auto start = [weak = std::weak_ptr<RemoteManager*>(alive_), target,
                  host](std::expected<std::string, std::string> remotePath) {
        const auto alive = weak.lock();
        if (!alive)
            return;
        RemoteManager& self = **alive;
        const auto current = self.forwarders_.find(host.id);
        // A disconnect while the path was looked up dropped the forwarder: starting it now would leave an ssh
        // nobody owns.
        if (current == self.forwarders_.end() || current->second != target.lock())
            return;
        if (!remotePath) {
            self.handleStatusChange(ForwardStatus::failed(remotePath.error()), host);
            return;
        }
        const auto localPath = self.collaborators_.hostSockets.open
                                   ? self.collaborators_.hostSockets.open(host)
                                   : std::expected<std::string, std::string>(
                                         std::unexpected("The hook server is not listening"));
        if (!localPath) {
            self.handleStatusChange(ForwardStatus::failed(localPath.error()), host);
            return;
        }
        self.remoteSocketPaths_[host.id] = *remotePath;
        current->second->connect(host, *localPath, *remotePath);
    };
    if (collaborators_.remoteSocketPathOverride)
        collaborators_.mainQueue.post(
            [start, path = *collaborators_.remoteSocketPathOverride] { start(path); });
    else
        collaborators_.installer.prepareRemoteSocketPath(host, start);
}

void RemoteManager::handleStatusChange(const ForwardStatus& status, const RemoteHost& host) {
    connectionStatus_[host.id] = status;
    switch (status.kind) {
    case ForwardStatus::Kind::disconnected:
        installRunning_[host.id] = false;
        if (onDisconnect)
            onDisconnect(host.id);
        break;
    case ForwardStatus::Kind::connecting:
        break;
    case ForwardStatus::Kind::connected:
        // The attempt count is cleared by the install that follows: a host whose install keeps failing
        // must still reach the attempt limit.
        cancelScheduledReconnect(host.id);
        collaborators_.mainQueue.post([weak = std::weak_ptr<RemoteManager*>(alive_), host] {
            if (const auto alive = weak.lock())
                (*alive)->installHooks(host);
        });
        break;
    case ForwardStatus::Kind::failed:
        installRunning_[host.id] = false;
        lastMessage_[host.id] = status.message;
        if (onDisconnect)
            onDisconnect(host.id);
        scheduleReconnect(host);
        break;
    }
    publish();
}

void RemoteManager::installHooks(const RemoteHost& host) {
    if (connectionStatus(host.id) != ForwardStatus::connected())
        return; // the forward went away before the install could start
    const auto path = remoteSocketPaths_.find(host.id);
    if (path == remoteSocketPaths_.end())
        return;
    installRunning_[host.id] = true;
    publish();
    collaborators_.installer.installAll(
        host, path->second, [weak = std::weak_ptr<RemoteManager*>(alive_), host](RemoteInstallResult result) {
            const auto alive = weak.lock();
            if (!alive)
                return;
            RemoteManager& self = **alive;
            self.installRunning_[host.id] = false;
            self.lastMessage_[host.id] = result.message;
            // A result for a forward that is gone meanwhile changes nothing but the message.
            if (self.connectionStatus(host.id) != ForwardStatus::connected()) {
                self.publish();
                return;
            }
            if (result.ok) {
                self.reconnectAttempts_.erase(host.id);
            } else {
                // A host without our hooks reports nothing: the install failing is a failed attempt, and
                // the next one reconnects and installs again.
                self.connectionStatus_[host.id] = ForwardStatus::failed(result.message);
                self.scheduleReconnect(host);
            }
            self.publish();
        });
}

void RemoteManager::scheduleReconnect(const RemoteHost& host) {
    if (!host.autoConnect)
        return;
    cancelScheduledReconnect(host.id);
    const int attempt = (reconnectAttempts_.contains(host.id) ? reconnectAttempts_[host.id] : 0) + 1;
    if (attempt > attemptLimit) {
        lastMessage_[host.id] = "Gave up after " + std::to_string(attemptLimit) + " reconnect attempts";
        return;
    }
    reconnectAttempts_[host.id] = attempt;
    const int delay = backOffSeconds[static_cast<std::size_t>(std::min(attempt, 5) - 1)];
    lastMessage_[host.id] = "Reconnecting in " + std::to_string(delay) + "s (attempt " +
                            std::to_string(attempt) + "/" + std::to_string(attemptLimit) + ")";
    reconnectTasks_[host.id] = collaborators_.mainQueue.postAfter(
        std::chrono::seconds(delay), [weak = std::weak_ptr<RemoteManager*>(alive_), id = host.id] {
            const auto alive = weak.lock();
            if (!alive)
                return;
            RemoteManager& self = **alive;
            if (self.reconnectTasks_.erase(id) == 0)
                return;
            self.connectInternal(id);
            self.publish();
        });
}

void RemoteManager::cancelScheduledReconnect(const std::string& id) {
    if (const auto found = reconnectTasks_.find(id); found != reconnectTasks_.end()) {
        found->second.cancel();
        reconnectTasks_.erase(found);
    }
}

} // namespace vidav
