// The account meters as the usage cache gives them: one meter per cache file that the bridge's status-line
// mode wrote, keyed by the Claude configuration folder it reads for. Read off the main thread.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"

#include <map>
#include <string>
#include <vector>

namespace vidav::UsageCacheMeters {

/// One Claude meter per reading, ordered by folder.
std::vector<AccountMeter> fromReadings(const std::map<std::string, UsageBridgeCache::Reading>& readings);

/// One Claude meter per readable cache file under `homeDir`, ordered by folder.
std::vector<AccountMeter>
read(const std::string& homeDir,
     const UsageBridgeCache::ListDirectory& listDir = UsageBridgeCache::listCacheDirectory,
     const UsageBridgeCache::ReadFile& readFile = UsageBridgeCache::readCacheFile);

} // namespace vidav::UsageCacheMeters
