// The rules of identity that the census and its carriers both judge by: the profile a configuration folder
// names, a card whose census identity was taken under another profile than its store's, and a session seen in
// two places. They read only what they are handed (and the home in force).
#pragma once

#include "Vidav/ClaudeCensus/CensusCarrierPorts.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::CensusIdentity {

/// The profile of a configured or observed configuration folder: empty stands for "<home>/.claude".
std::optional<std::string> nativeListProfile(const std::optional<std::string>& path);
/// A hook card whose census identity was taken under another profile than its store's.
bool identityIsStale(const SessionSnapshot& card);
/// The census saw the session under two pids (over all profiles), or herdr shows it in two panes.
bool runsInTwoPlaces(const std::string& sessionID, const CensusProcessesByProfile& census,
                     const std::vector<HerdrWitnessAgent>& roster);

} // namespace vidav::CensusIdentity
