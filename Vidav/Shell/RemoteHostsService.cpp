#include "Vidav/Shell/RemoteHostsService.h"

namespace vidav::RemoteHostsService {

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
