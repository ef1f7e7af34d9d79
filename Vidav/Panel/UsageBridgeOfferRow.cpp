#include "Vidav/Panel/UsageBridgeOfferRow.h"

#include "Vidav/Settings/SettingsManager.h"

#include <algorithm>

namespace vidav::UsageBridgeOfferRow {

bool showsNow(const std::vector<AccountMeter>& accountMeters, bool claudeEnabled) {
    const SettingsManager& settings = SettingsManager::shared();
    return !settings.usageBridgeOfferDone() && !settings.usageBridgeEnabled() && claudeEnabled &&
           settings.showUsageStats() &&
           std::ranges::any_of(accountMeters, [](const AccountMeter& meter) { return !meter.windows; });
}

} // namespace vidav::UsageBridgeOfferRow
