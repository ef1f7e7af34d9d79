// Maps every agent's own hook event names onto the one set of names the rest of the system speaks.
#pragma once

#include "ZovirOrez/Hooks/CanonicalEvent.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::EventNormalizer {

/// The canonical name for a known agent event name; any other name comes back unchanged, among them
/// "PermissionDenied", "StopFailure", "Elicitation" and "ElicitationResult", which the rules read as the
/// agents send them. The comparison is exact (case-sensitive, no trimming: callers pass the already trimmed
/// `HookEvent::eventName`) and does not depend on the agent, so normalising a normalised name gives the same
/// name.
std::string normalize(std::string_view name);

/// The event `name` stands for once normalised: one of the canonical events or the four passed through;
/// absent for every other name.
std::optional<CanonicalEvent> canonicalEvent(std::string_view name);

} // namespace vidav::EventNormalizer
