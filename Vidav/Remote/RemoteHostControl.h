// What the settings window's Remote page reads of the remote hosts and asks of them. The manager implements
// it; tests pass a recorder.
#pragma once

#include "Vidav/Remote/RemoteHost.h"
#include "Vidav/Remote/SSHForwarder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class RemoteHostControl {
public:
    using ObserverID = std::uint64_t;

    virtual ~RemoteHostControl() = default;

    /// The readable stored hosts, in stored order.
    virtual std::vector<RemoteHost> hosts() const = 0;
    /// A missing entry reads as disconnected.
    virtual ForwardStatus connectionStatus(const std::string& id) const = 0;
    virtual bool installRunning(const std::string& id) const = 0;
    virtual std::optional<std::string> lastMessage(const std::string& id) const = 0;

    /// Appends and saves; never connects. Refused (false) when the host or user would read as an ssh option.
    [[nodiscard]] virtual bool addHost(const RemoteHost& host) = 0;
    /// Replaces the stored host with the same id; refused like addHost.
    [[nodiscard]] virtual bool updateHost(const RemoteHost& host) = 0;
    virtual void removeHost(const std::string& id) = 0;
    /// The user's connect: fresh attempt count, no pending reconnect.
    virtual void connect(const std::string& id) = 0;
    virtual void disconnect(const std::string& id) = 0;

    /// `observer` runs after every change of what the hosts publish, until it is removed.
    virtual ObserverID addObserver(std::function<void()> observer) = 0;
    virtual void removeObserver(ObserverID id) = 0;
};

} // namespace vidav
