#include "Vidav/Shell/RemoteHostsService.h"

namespace vidav::RemoteHostsService {

void attach(ShellServices::RemoteHosts& steps, RemoteManager& manager) {
    steps.setOnDisconnect = [&manager](std::function<void(const std::string&)> removeCards) {
        manager.onDisconnect = std::move(removeCards);
    };
    steps.startup = [&manager] { manager.startup(); };
    steps.shutdown = [&manager] { manager.shutdown(); };
    steps.filters = [&manager] { return filters(manager.hosts()); };
}

std::vector<RemoteHostFilter> filters(const std::vector<RemoteHost>& hosts) {
    std::vector<RemoteHostFilter> out;
    for (const RemoteHost& host : hosts)
        out.push_back({host.id, host.cwdFilter});
    return out;
}

} // namespace vidav::RemoteHostsService
