// The launch's what's-new steps: which entry this launch owes the user, decided while the launch finishes,
// and the claim just before the window would open.
#pragma once

#include "Vidav/WhatsNew/WhatsNewCatalog.h"

#include <optional>
#include <string_view>

namespace vidav {

class SettingsBackend;

namespace WhatsNewLaunch {

/// The entry prepared by this launch is a re-show of the usage-statistics disclosure, due even though the
/// marker is settled.
inline constexpr std::string_view disclosureReshowKey = "whats_new_disclosure_reshow";
/// Written once by the usage statistics: the installation ran before they existed.
inline constexpr std::string_view disclosureRequiredKey = "usageDisclosureRequired";
/// Written by the what's-new window when the disclosure card was closed in the ordinary way.
inline constexpr std::string_view disclosureSeenKey = "usageDisclosureSeen";

/// The entry to show later in this launch, or none. Settles the marker when the decision says so and sets
/// or clears the re-show flag; a fixture run reads and writes nothing.
[[nodiscard]] std::optional<WhatsNewEntry> prepare(SettingsBackend& defaults, std::string_view runningVersion,
                                                   const WhatsNewCatalog& catalog, bool isFixtureRun);

/// Whether the prepared entry is to be shown now: the marker claimed for the running version, or, when the
/// claim fails, a re-show flag found (and removed).
[[nodiscard]] bool claimForShowing(SettingsBackend& defaults, std::string_view runningVersion);

} // namespace WhatsNewLaunch

} // namespace vidav
