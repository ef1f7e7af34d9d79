#include "Vidav/AccountUsage/UsageCacheMeters.h"

namespace vidav::UsageCacheMeters {

std::vector<AccountMeter> read(const std::string& homeDir, const UsageBridgeCache::ListDirectory& listDir,
                               const UsageBridgeCache::ReadFile& readFile) {
    return fromReadings(UsageBridgeCache::orphanCaches(homeDir, listDir, readFile));
}

std::vector<AccountMeter> fromReadings(const std::map<std::string, UsageBridgeCache::Reading>& readings) {
    std::vector<AccountMeter> meters;
    for (const auto& [dir, reading] : readings) {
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
