// The remote hosts as the hook server sees them: each host's socket, and the hosts' cwd filters.
#pragma once

#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Remote/RemoteManager.h"

#include <vector>

namespace vidav::RemoteHostsService {

/// Each host's forward ends on a socket of its own that `server` listens on.
RemoteHostSockets hostSockets(HookServer& server);

/// The hosts as the hook server's cwd filter sees them.
std::vector<RemoteHostFilter> filters(const std::vector<RemoteHost>& hosts);

} // namespace vidav::RemoteHostsService
