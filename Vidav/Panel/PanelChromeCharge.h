// The height of the chrome above and around the panel's cards: the top band behind the top bar, the account
// meter rows, the archive-undo notice and the usage-bridge offer row. The panel grows and shrinks as they
// come and go.
#pragma once

#include "Vidav/Card/ArchiveUndoOffer.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <vector>

namespace vidav {

/// What the charge reads of the application state.
struct PanelChromeState {
    std::vector<AccountMeter> accountMeters;
    std::optional<ArchiveUndoOffer> archiveUndoOffer;
    bool usageBridgeOfferShows = false; ///< `UsageBridgeOfferRow::showsNow`
};

namespace PanelChromeCharge {

inline constexpr double topBandExtra = 0.5;
inline constexpr double meterRow = 19;
inline constexpr double meterBlock = 8;
inline constexpr std::size_t meterRowLimit = 4;
inline constexpr double archiveUndoNotice = 24;
inline constexpr double usageBridgeOfferRow = 15;

/// The chrome's height on a screen whose top bar is `notchHeight` tall: the fresh meters (at most four)
/// count only while "showUsageStats" is on.
double current(double notchHeight, const PanelChromeState& state, bool showUsageStats, TimePoint now);

} // namespace PanelChromeCharge
} // namespace vidav
