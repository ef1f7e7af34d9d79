// What the limit notice above the list says: how many sessions stopped at a usage limit, their one sentence
// when they share it, and which stalls it counted, so that a dismissed notice stays away until a new stall.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

struct LimitNoticePlan {
    /// One stall as the notice counted it: a session stalled again later is a new stall.
    struct StallKey {
        std::string sessionId;
        TimePoint occurredAt{};
        auto operator<=>(const StallKey&) const = default;
    };

    int count = 0;
    /// The single sentence when every stall reported the same one.
    std::optional<std::string> sentence;
    std::set<StallKey> stalls;

    bool operator==(const LimitNoticePlan&) const = default;

    /// Over the visible ids that have a session, the ones stalled at a usage limit. None when there is no
    /// stall or every stall is already dismissed.
    [[nodiscard]] static std::optional<LimitNoticePlan> derive(const SessionMap& sessions,
                                                               const std::vector<std::string>& visible,
                                                               const std::set<StallKey>& dismissed);
};

} // namespace vidav
