// What most evidence channels are handed alike: the clock, the main queue their posted work comes back to,
// the settings they keep their memos in, and the token that posted work checks before it touches a channel
// that may be gone. A channel's links start from these, so the composition root hands them over in one line.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <memory>

namespace vidav {

class SettingsBackend;

struct ChannelBasics {
    VidavClock clock;
    MainQueue* mainQueue = nullptr;
    SettingsBackend* settings = nullptr;
    /// Posted work runs only while this holds true.
    std::shared_ptr<bool> alive;
};

} // namespace vidav
