// How tall the collapsed zidize is.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>

namespace vidav {

enum class NotchHeightMode {
    matchNotch,   ///< as tall as the camera notch
    matchMenuBar, ///< as tall as the menu bar
    custom,       ///< the height in "customNotchHeight"
};

constexpr std::array<EnumName<NotchHeightMode>, 3> enumNames(NotchHeightMode) {
    return {{{NotchHeightMode::matchNotch, "matchNotch"},
             {NotchHeightMode::matchMenuBar, "matchMenuBar"},
             {NotchHeightMode::custom, "custom"}}};
}

} // namespace vidav
