// Owns the remote hosts: keeps the list under "remoteHosts", runs one ssh forward per connected host,
// installs the remote side after each connection and reconnects failed hosts with back-off.
#pragma once

#include "Vidav/Remote/RemoteHost.h"
#include "Vidav/Remote/RemoteHostControl.h"
#include "Vidav/Remote/RemoteInstaller.h"
#include "Vidav/Remote/SSHForwarder.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <array>
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vidav {

class SettingsBackend;

/// The remote installer as the manager awaits it: each answer arrives on the main thread.
class RemoteInstallService {
public:
    virtual ~RemoteInstallService() = default;
    /// Gives the remote socket path, or the text for the host when there is none to use.
    virtual void
    prepareRemoteSocketPath(const RemoteHost& host,
                            std::function<void(std::expected<std::string, std::string>)> done) = 0;
    virtual void installAll(const RemoteHost& host, const std::string& remoteSocketPath,
                            std::function<void(RemoteInstallResult)> done) = 0;
};

/// The real installer: each call runs on a thread of its own, so the installs of different hosts overlap and
/// the main thread stays free. `stop()` (also the destructor) ends every running ssh command and joins the
/// threads within about half a second, so quitting never waits for a slow host; a stopped call answers
/// nothing.
class ThreadedRemoteInstaller final : public RemoteInstallService {
public:
    /// The user's own agents are read from `settings` on the calling thread, when each install is asked for.
    ThreadedRemoteInstaller(MainQueue& mainQueue, const SettingsBackend& settings,
                            std::string sshPath = "/usr/bin/ssh");
    ~ThreadedRemoteInstaller() override;

    void prepareRemoteSocketPath(const RemoteHost& host,
                                 std::function<void(std::expected<std::string, std::string>)> done) override;
    void installAll(const RemoteHost& host, const std::string& remoteSocketPath,
                    std::function<void(RemoteInstallResult)> done) override;
    /// Stops and joins every thread; later calls answer nothing.
    void stop();

private:
    void run(std::function<void(std::stop_token)> work);

    MainQueue& mainQueue_;
    const SettingsBackend& settings_;
    std::string sshPath_;
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> threads_;
    bool stopped_ = false;
};

/// The local end of each host's forward: a socket of the host's own, so that whatever arrives on it is known
/// to be that host's (the forwarded connections are our own ssh's, so the peer cannot tell).
struct RemoteHostSockets {
    /// Opens the host's socket (or keeps the one it has, taking the host's new name) and gives its path, or
    /// the text to show for the host.
    std::function<std::expected<std::string, std::string>(const RemoteHost& host)> open;
    /// Closes the host's socket; nothing when it has none.
    std::function<void(const std::string& hostId)> close;
};

/// The hosts' steps at the application's launch and shutdown, as its delegate calls them; each does nothing
/// where no hosts are kept.
class RemoteHostSteps {
public:
    virtual ~RemoteHostSteps() = default;
    /// Hands the hosts the function that removes a disconnected host's cards.
    virtual void setOnDisconnect(std::function<void(const std::string& hostId)> /*removeCards*/) {}
    /// The hook server's sockets for the hosts, once it listens; empty functions close the way in.
    virtual void setHostSockets(RemoteHostSockets /*sockets*/) {}
    /// Loads the hosts and connects those marked for automatic connection.
    virtual void startup() {}
    /// Disconnects every host.
    virtual void shutdown() {}
    /// The readable stored hosts, in stored order.
    virtual std::vector<RemoteHost> hosts() const { return {}; }
};

class RemoteManager final : public RemoteHostControl, public RemoteHostSteps {
public:
    static constexpr int attemptLimit = 10;
    /// The wait before each automatic reconnect, by attempt; the last entry repeats.
    static constexpr std::array<int, 5> backOffSeconds{5, 15, 45, 120, 300};

    struct Collaborators {
        MainQueue& mainQueue;
        SettingsBackend& settings;
        std::function<std::unique_ptr<RemoteForward>()> makeForward;
        RemoteInstallService& installer;
        /// Where each host's forward ends; without `open` no host connects.
        RemoteHostSockets hostSockets;
        /// When set, every host's forward listens here instead of the path the host's user id gives.
        std::optional<std::string> remoteSocketPathOverride;
    };

    /// Loads the stored list.
    explicit RemoteManager(Collaborators collaborators);
    ~RemoteManager() override;
    RemoteManager(const RemoteManager&) = delete;
    RemoteManager& operator=(const RemoteManager&) = delete;

    /// The readable stored hosts, in stored order.
    std::vector<RemoteHost> hosts() const override;
    /// A missing entry reads as disconnected.
    ForwardStatus connectionStatus(const std::string& id) const override;
    bool installRunning(const std::string& id) const override;
    std::optional<std::string> lastMessage(const std::string& id) const override;

    /// Called whenever a host is disconnected or its connection fails; the application removes the host's
    /// cards here.
    std::function<void(const std::string& hostId)> onDisconnect;
    void setOnDisconnect(std::function<void(const std::string& hostId)> removeCards) override {
        onDisconnect = std::move(removeCards);
    }
    /// Called after every change of the published state, until removed.
    ObserverID addObserver(std::function<void()> observer) override;
    void removeObserver(ObserverID id) override;

    /// The hook server's sockets for the hosts, once it listens; empty functions close the way in.
    void setHostSockets(RemoteHostSockets sockets) override;

    /// Connects every host marked for automatic connection, in list order.
    void startup() override;
    /// Disconnects every host.
    void shutdown() override;

    /// Appends and saves the host; refused (false, and logged) when its host or user would read as an ssh
    /// option.
    [[nodiscard]] bool addHost(const RemoteHost& host) override;
    /// Replaces the stored host with the same id and reconnects it when it was connected and a connection
    /// field changed; refused like addHost. Nothing happens for an unknown id.
    [[nodiscard]] bool updateHost(const RemoteHost& host) override;
    void removeHost(const std::string& id) override;
    /// The user's connect: fresh attempt count, no pending reconnect.
    void connect(const std::string& id) override;
    void disconnect(const std::string& id) override;

private:
    void load();
    void save();
    void publish();
    void connectInternal(const std::string& id);
    void handleStatusChange(const ForwardStatus& status, const RemoteHost& host);
    void installHooks(const RemoteHost& host);
    void scheduleReconnect(const RemoteHost& host);
    void cancelScheduledReconnect(const std::string& id);
    void closeHostSocket(const std::string& id);

    Collaborators collaborators_;
    std::vector<StoredRemoteHost> stored_;
    std::map<std::string, ForwardStatus> connectionStatus_;
    std::map<std::string, bool> installRunning_;
    std::map<std::string, std::string> lastMessage_;
    std::map<std::string, std::shared_ptr<RemoteForward>> forwarders_;
    std::map<std::string, std::string> remoteSocketPaths_;
    std::map<std::string, CancelHandle> reconnectTasks_;
    std::map<std::string, int> reconnectAttempts_;
    ObserverList observers_;
    /// Work posted for later holds this weakly and does nothing once the manager is gone.
    std::shared_ptr<RemoteManager*> alive_;
};

} // namespace vidav
