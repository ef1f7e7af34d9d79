// The panel row that offers to turn on the usage bridge.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"

#include <vector>

namespace vidav::UsageBridgeOfferRow {

/// Whether the row is on show, asked in this order: the offer not yet answered and the bridge off, the
/// Claude agent enabled, the usage meters shown, and then some Claude meter of a plan that reports limits
/// ("Pro", "Max …", or a raw "claude_pro" or "claude_max" tier) without the windows the bridge would supply,
/// whose transcripts counted a message in the last five hours.
bool shows(bool offerDone, bool bridgeOn, bool claudeEnabled, bool showUsageStats,
           const std::vector<AccountMeter>& meters);

/// `shows` with "usageBridgeOfferDone", "usageBridgeEnabled" and "showUsageStats" as `SettingsManager` reads
/// them.
bool showsNow(const std::vector<AccountMeter>& accountMeters, bool claudeEnabled);

} // namespace vidav::UsageBridgeOfferRow
