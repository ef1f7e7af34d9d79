// The folders the store watcher watches: each enabled agent's session store that exists, Cline's "state"
// and "tasks", then the usage-cache folders.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::DiscoveryWatchRoots {

/// In table order; `enabled` is the agents' "cli_enabled_<source>" switch.
std::vector<std::string> roots(const std::function<bool(std::string_view source)>& enabled);

} // namespace vidav::DiscoveryWatchRoots
