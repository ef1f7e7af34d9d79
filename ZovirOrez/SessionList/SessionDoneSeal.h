// Whether a finished card earns the done seal: its work is over and nothing about it asks for another look.
#pragma once

#include "ZovirOrez/Session/SessionGitFacts.h"

#include <optional>

namespace vidav {

struct SessionSnapshot;

namespace SessionDoneSeal {

/// The last turn ended as it should: its end was seen, it was not interrupted, its flare was not held back,
/// and it left no failure, subagent death, open prompt or usage-limit stall.
bool sessionEndedLastTurnCleanly(const SessionSnapshot& session);

/// First match wins: a card not at rest, no; ticked done by hand, yes; vetoed or not ended cleanly, no; with
/// git facts, a clean tree with nothing unpushed to an upstream; without them, the card's `exitSealed`.
bool sessionDoneSeal(const SessionSnapshot& session, const std::optional<SessionGitFacts>& git);

} // namespace SessionDoneSeal
} // namespace vidav
