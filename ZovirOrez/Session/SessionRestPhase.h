// The rest phase a user can move a resting card to by hand.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string_view>

namespace vidav {

enum class SessionRestPhase { pending, dormant };

constexpr std::array<EnumName<SessionRestPhase>, 2> enumNames(SessionRestPhase) {
    return {{{SessionRestPhase::pending, "pending"}, {SessionRestPhase::dormant, "dormant"}}};
}

} // namespace vidav
