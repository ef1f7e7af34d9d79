// Hands the remote manager to the application's launch and shutdown steps and to the hook server.
#pragma once

#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/Shell/AppDelegate.h"

namespace vidav::RemoteHostsService {

/// Fills the remote-host steps of the shell with `manager`, which must outlive the delegate: the disconnect
/// callback, the removal of a host's cards, the hook server's sockets, start-up, shutdown and the cwd
/// filters.
void attach(ShellServices::RemoteHosts& steps, RemoteManager& manager);

/// Each host's forward ends on a socket of its own that `server` listens on.
RemoteHostSockets hostSockets(HookServer& server);

/// The hosts as the hook server's cwd filter sees them.
std::vector<RemoteHostFilter> filters(const std::vector<RemoteHost>& hosts);

} // namespace vidav::RemoteHostsService
