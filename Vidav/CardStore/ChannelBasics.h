// What most evidence channels are handed alike: the clock, the main queue their posted work comes back to,
// the settings they keep their memos in, the token that posted work checks before it touches a channel that
// may be gone, and the state's chores (saves, refreshes, logs, the cards' look-ups) nearly every channel asks
// for. A channel's links start from these, so the composition root hands them over in one line.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <memory>

namespace vidav {

class SettingsBackend;
class StateChores;

struct ChannelBasics {
    VidavClock clock;
    MainQueue* mainQueue = nullptr;
    SettingsBackend* settings = nullptr;
    /// Posted work runs only while this holds true.
    std::shared_ptr<bool> alive;
    StateChores* chores = nullptr;
};

} // namespace vidav
