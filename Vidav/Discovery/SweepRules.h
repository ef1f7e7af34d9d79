// Small pure rules the three-second cleanup sweep applies to cards: which background tasks are old enough
// to be judged, which cards are standing stall tombstones, and what the herdr witness needs of the cards.
#pragma once

#include "Vidav/CardStore/CardIndex.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vidav::SweepRules {

/// The `toolUseId` of every task started at least `grace` before `now`, in ledger order; a task started
/// in the future is never old enough.
std::vector<std::string> reapableBackgroundTaskIds(const std::vector<BackgroundTask>& tasks, TimePoint now,
                                                   Duration grace);

/// A tombstone that still shows a usage-limit stop: the sweep never removes it.
bool isStandingStallTombstone(const SessionSnapshot& card);

/// What the herdr witness needs of the cards.
struct WitnessJoinRefresh {
    /// The whole captured environment of each local card that names a herdr socket, by ascending card id.
    std::vector<std::map<std::string, std::string>> socketEnvironments;
    /// The herdr pane each card's hooks were captured in.
    std::map<std::string, std::string> capturedPanes;

    bool operator==(const WitnessJoinRefresh&) const = default;
};

/// The refresh over every card; `isDesktopChatHosted` tells the cards run inside the desktop chat app, which
/// give their environment but no pane.
WitnessJoinRefresh witnessJoinRefresh(const SessionMap& cards,
                                      const std::function<bool(const SessionSnapshot&)>& isDesktopChatHosted);
/// The same over the cards of `cards` under `keys` alone (those that captured an environment): every other
/// card adds nothing to it.
WitnessJoinRefresh witnessJoinRefresh(const SessionMap& cards, const CardIndex::Members& keys,
                                      const std::function<bool(const SessionSnapshot&)>& isDesktopChatHosted);

} // namespace vidav::SweepRules
