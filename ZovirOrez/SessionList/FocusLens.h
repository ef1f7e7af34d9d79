// The focus lens: narrows the panel's groups to the scopes the user switched on (working, pending, priority)
// and counts what it took out of view.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace vidav {

/// How long a card that just finished stays under a working lens.
inline constexpr Duration focusFinishingGrace = std::chrono::seconds(5);

/// Which cards the lens keeps; a scope built without arguments is the default one, working and priority.
struct FocusScope {
    bool working = true;
    bool pending = false;
    bool priority = true;

    [[nodiscard]] constexpr int onCount() const { return int(working) + int(pending) + int(priority); }
    bool operator==(const FocusScope&) const = default;
};

/// What the lens took out of view: whole groups, and cards of groups still shown.
struct FocusResidue {
    int groups = 0;
    int cards = 0;

    [[nodiscard]] bool isEmpty() const { return groups == 0 && cards == 0; }
    bool operator==(const FocusResidue&) const = default;
};

/// The cards finishing with their flare shown that entered the bucket less than the grace ago. With `among`
/// only those ids are looked at (a caller that keeps the flaring cards' ids spares the walk over all cards);
/// an id there without a card is left out.
[[nodiscard]] std::set<std::string> focusFinishingIds(const SessionMap& sessions, TimePoint now,
                                                      const std::set<std::string>* among = nullptr);

/// The union of the scopes switched on: working cards and `finishing`, `pending`, `parked`; the given sets
/// are taken as they come.
[[nodiscard]] std::set<std::string> focusAliveIds(const SessionMap& sessions,
                                                  const std::set<std::string>& pending,
                                                  const std::set<std::string>& parked,
                                                  const FocusScope& scope,
                                                  const std::set<std::string>& finishing);

/// Each group keeps its ids in `alive`; an empty set removes every group.
[[nodiscard]] std::vector<PanelGroup> applyFocusLens(const std::vector<PanelGroup>& groups,
                                                     const std::set<std::string>& alive);

/// Groups of `before` missing from `after` count once each; groups in both count the cards they lost (never
/// fewer than zero). A header that occurs twice in `after` counts by its first occurrence.
[[nodiscard]] FocusResidue focusResidue(const std::vector<PanelGroup>& before,
                                        const std::vector<PanelGroup>& after);

} // namespace vidav
