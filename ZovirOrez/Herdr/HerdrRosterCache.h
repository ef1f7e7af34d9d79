// Lets a burst of jumps share one roster request: a roster stays fresh for a short while after it is stored.
#pragma once

#include "ZovirOrez/Herdr/HerdrRoster.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Time.h"

#include <mutex>
#include <optional>

namespace vidav {

/// Shared by its users, who may run on different threads (jumps run off the main thread, the witness on its
/// own queue): every operation holds one lock for its whole length, so a reader sees a whole roster or none.
class HerdrRosterCache {
public:
    static constexpr double defaultTTL = 2.0;

    explicit HerdrRosterCache(double ttl = defaultTTL, VidavClock now = VidavClock::system());

    /// The stored roster while it is younger than the time to live. An age equal to it is stale; a negative
    /// age (the clock was set back) is fresh. A stale roster stays stored; it is only not returned.
    std::optional<HerdrRoster> fresh() const;
    /// Keeps `roster`, stamped now, in place of any earlier one.
    void store(HerdrRoster roster);
    void invalidate();

private:
    struct Stamped {
        HerdrRoster roster;
        TimePoint at;
    };

    const double ttl_;
    const VidavClock now_;
    mutable std::mutex lock_;
    std::optional<Stamped> cached_;
};

} // namespace vidav
