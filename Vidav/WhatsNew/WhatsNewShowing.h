// What's new as the launch shows it: this build's notes read first, then the window over them.
#pragma once

#include "Vidav/WhatsNew/WhatsNewCatalog.h"

#include <functional>

namespace vidav {

class WhatsNewShowing {
public:
    virtual ~WhatsNewShowing() = default;
    /// Reads this build's release notes off the main thread and keeps them, then runs `done` on it.
    virtual void loadReleaseNotes(std::function<void()> done) = 0;
    virtual void show(const WhatsNewEntry& entry) = 0;
};

} // namespace vidav
