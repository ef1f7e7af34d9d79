#include "Vidav/AccountUsage/UsageCacheMeters.h"

namespace vidav::UsageCacheMeters {

std::vector<AccountMeter> read(const std::string& homeDir, const UsageBridgeCache::ListDirectory& listDir,
                               const UsageBridgeCache::ReadFile& readFile) {
    std::vector<AccountMeter> meters;
    for (auto& [dir, reading] : UsageBridgeCache::orphanCaches(homeDir, listDir, readFile)) {
        AccountMeter meter;
        meter.accountKey = dir;
        meter.windows = reading.windows;
        meter.fetchedAt = reading.fetchedAt;
        meter.provider = MeterProvider::claude;
        meters.push_back(std::move(meter));
    }
    return meters;
}

} // namespace vidav::UsageCacheMeters
