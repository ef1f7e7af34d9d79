// A card at its defaults, for the jump tests to fill in.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

namespace vidav::testing {

inline SessionSnapshot blankCard() {
    return SessionSnapshot(std::nullopt, VidavClock::system());
}

} // namespace vidav::testing
