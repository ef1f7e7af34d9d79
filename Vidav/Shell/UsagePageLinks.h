// The Usage page's hooks into the running application: the usage scheduler's refreshes and its timer (which
// runs while the zidize is open or the page shows) and the discovery watcher the status line's folders feed.
#pragma once

#include "Vidav/SettingsUI/UsagePage.h"

namespace vidav {

class AppState;
class UsageScheduler;

/// Both outlive every page the links are handed to.
UsagePageLinks usagePageLinks(AppState& state, UsageScheduler& scheduler);

} // namespace vidav
