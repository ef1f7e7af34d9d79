// The hover machine's phase: the compact zidize, the short stage before it opens, and the open panel.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>

namespace vidav {

/// `prehover` is the short stage after the pointer arrived and before the panel opens.
enum class NotchHoverPhase { collapsed, prehover, expanded };
constexpr std::array<EnumName<NotchHoverPhase>, 3> enumNames(NotchHoverPhase) {
    return {{{NotchHoverPhase::collapsed, "collapsed"},
             {NotchHoverPhase::prehover, "prehover"},
             {NotchHoverPhase::expanded, "expanded"}}};
}

} // namespace vidav
