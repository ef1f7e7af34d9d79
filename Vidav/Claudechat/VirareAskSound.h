// The Virare ask chime, as the chat and Virare cards play it for an ask of the desktop app. The sound manager
// answers.
#pragma once

#include "ZovirOrez/Support/Port.h"

namespace vidav {

class VirareAskSound : public virtual PortProvider {
public:
    virtual ~VirareAskSound() = default;
    /// Plays only when allowed and armed.
    virtual void playVirareAsk() = 0;
};

} // namespace vidav
