// The sound of a hook event, as the channels that raise an ask without a hook of their own play it: the
// transcripts' asks here, and the Codex command-line and app-server asks, which stand on this folder. The
// sound manager answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class EventSounds : public virtual PortProvider {
public:
    virtual ~EventSounds() = default;
    /// Plays the sound the settings give the event, when they allow it.
    virtual void handleEvent(const std::string& event) = 0;
};

} // namespace vidav
