// The rest phase a user can move a resting card to by hand.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <optional>
#include <string_view>

namespace vidav {

enum class SessionRestPhase { pending, dormant };

constexpr std::string_view rawValue(SessionRestPhase phase) {
    return phase == SessionRestPhase::pending ? "pending" : "dormant";
}

constexpr std::optional<SessionRestPhase> sessionRestPhaseFromRaw(std::string_view raw) {
    return enumFromRaw(raw, {SessionRestPhase::pending, SessionRestPhase::dormant});
}

} // namespace vidav
