// The application state's cards and pins as the settings pages read them.
#pragma once

#include "Vidav/SettingsUI/SettingsSessionCards.h"

namespace vidav {

class AppState;

/// Reads `state`'s cards and pinned ids; its observers hear changes of the cards and the pins. `state` must
/// outlive what it returns.
SettingsSessionCards settingsSessionCards(AppState& state);

} // namespace vidav
