#include "Vidav/Shell/RemoteHostsService.h"

namespace vidav::RemoteHostsService {

void attach(ShellServices::RemoteHosts& steps, RemoteManager& manager) {
    steps.setOnDisconnect = [&manager](std::function<void(const std::string&)> removeCards) {
        manager.onDisconnect = std::move(removeCards);
    };
    steps.useHookServer = [&manager](HookServer* server) {
        manager.setHostSockets(server ? hostSockets(*server) : RemoteHostSockets{});
    };
    steps.startup = [&manager] { manager.startup(); };
    steps.shutdown = [&manager] { manager.shutdown(); };
    steps.filters = [&manager] { return filters(manager.hosts()); };
}

RemoteHostSockets hostSockets(HookServer& server) {
    return {[&server](const RemoteHost& host) -> std::expected<std::string, std::string> {
                auto path = server.listenForRemoteHost(host.id, host.name);
                if (!path)
                    return std::unexpected(std::string("The hook server cannot open a socket for this host"));
                return *path;
            },
            [&server](const std::string& hostId) { server.stopListeningForRemoteHost(hostId); }};
}

std::vector<RemoteHostFilter> filters(const std::vector<RemoteHost>& hosts) {
    std::vector<RemoteHostFilter> out;
    for (const RemoteHost& host : hosts)
        out.push_back({host.id, host.cwdFilter});
    return out;
}

} // namespace vidav::RemoteHostsService
