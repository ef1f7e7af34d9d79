// The rest phase a user can move a resting card to by hand.
#pragma once

#include <optional>
#include <string_view>

namespace vidav {

enum class SessionRestPhase { pending, dormant };

constexpr std::string_view rawValue(SessionRestPhase phase) {
    return phase == SessionRestPhase::pending ? "pending" : "dormant";
}

constexpr std::optional<SessionRestPhase> sessionRestPhaseFromRaw(std::string_view raw) {
    if (raw == "pending")
        return SessionRestPhase::pending;
    if (raw == "dormant")
        return SessionRestPhase::dormant;
    return std::nullopt;
}

} // namespace vidav
