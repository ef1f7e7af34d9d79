// The filter terms of the session list, stored by name; `enumFromRaw` reads only these exact names.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>

namespace vidav {

enum class PanelTerm { working, pending, idle, done, parked, atLimit };

constexpr std::array<EnumName<PanelTerm>, 6> enumNames(PanelTerm) {
    return {{{PanelTerm::working, "working"},
             {PanelTerm::pending, "pending"},
             {PanelTerm::idle, "idle"},
             {PanelTerm::done, "done"},
             {PanelTerm::parked, "parked"},
             {PanelTerm::atLimit, "at_limit"}}};
}

} // namespace vidav
