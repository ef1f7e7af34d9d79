#include "Vidav/Panel/UsageBridgeOfferRow.h"

#include "Vidav/Settings/SettingsManager.h"

#include <algorithm>

namespace vidav::UsageBridgeOfferRow {

bool shows(bool offerDone, bool bridgeOn, bool claudeEnabled, bool showUsageStats,
           const std::vector<AccountMeter>& meters) {
    if (offerDone || bridgeOn || !claudeEnabled || !showUsageStats)
        return false;
    return std::ranges::any_of(meters, [](const AccountMeter& meter) {
        if (meter.provider != MeterProvider::claude || !meter.tierLabel)
            return false;
        const std::string& tier = *meter.tierLabel;
        const bool reportsLimits = tier == "Pro" || tier.starts_with("Max") ||
                                   tier.find("claude_pro") != std::string::npos ||
                                   tier.find("claude_max") != std::string::npos;
        // Only an account used in the last five hours has limits the bridge would fill in now.
        return reportsLimits && (!meter.windows || (!meter.windows->fiveHour && !meter.windows->sevenDay)) &&
               meter.fiveHourTokens.messageCount != 0;
    });
}

bool showsNow(const std::vector<AccountMeter>& accountMeters, bool claudeEnabled) {
    const SettingsManager& settings = SettingsManager::shared();
    return shows(settings.usageBridgeOfferDone(), settings.usageBridgeEnabled(), claudeEnabled,
                 settings.showUsageStats(), accountMeters);
}

} // namespace vidav::UsageBridgeOfferRow
