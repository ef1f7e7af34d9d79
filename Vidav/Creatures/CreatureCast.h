// The creatures drawn for cards, as the application state uses them. Stand-in: keeps no rules until the
// creatures arrive.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <set>
#include <string>

namespace vidav {

class CreatureCast {
public:
    virtual ~CreatureCast() = default;
    /// Drops the rules of sessions and panes that no longer exist.
    virtual void pruneRules(const std::set<std::string>& liveSessionKeys,
                            const std::set<std::string>& livePaneKeys, TimePoint now) {
        (void)liveSessionKeys;
        (void)livePaneKeys;
        (void)now;
    }
};

} // namespace vidav
