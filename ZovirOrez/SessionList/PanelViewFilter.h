// Thinning the panel's groups: the view filter hides cards by kind and counts what it hid; a spotlight keeps
// only the cards of one chosen set.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelGroups.h"

#include <set>
#include <string>
#include <vector>

namespace vidav {

/// Which kinds of cards to hide. A card that needs input is never hidden.
struct PanelViewFilter {
    bool hideWorking = false;
    bool hidePending = false;
    bool hideIdle = false;
    bool hideDone = false;

    static const PanelViewFilter none;
    static const PanelViewFilter all;

    bool operator==(const PanelViewFilter&) const = default;
};

inline const PanelViewFilter PanelViewFilter::none{};
inline const PanelViewFilter PanelViewFilter::all{true, true, true, true};

/// One input group after the filter: the group as it came in, what stays visible and what was hidden.
struct FilteredPanelGroup {
    PanelGroup group;
    std::vector<std::string> visibleIds;
    int hiddenWorking = 0;
    int hiddenIdle = 0;
    int hiddenDone = 0;
    int hiddenPending = 0;

    bool operator==(const FilteredPanelGroup&) const = default;
};

/// One result per input group, empty ones included. An always-visible id and an id without a session stay
/// visible and uncounted; a card at rest is done when sealed (never pending then), else pending when in
/// `pendingIds`, else idle.
[[nodiscard]] std::vector<FilteredPanelGroup>
applyViewFilter(const std::vector<PanelGroup>& groups, const SessionMap& sessions,
                const PanelViewFilter& filter, const std::set<std::string>& sealedIds,
                const std::set<std::string>& pendingIds, const std::set<std::string>& alwaysVisible);

/// An empty set leaves the groups alone; otherwise each group keeps only the ids in the set, in order, and a
/// group left empty is dropped.
[[nodiscard]] std::vector<PanelGroup> applyPinSpotlight(const std::vector<PanelGroup>& groups,
                                                        const std::set<std::string>& pinned);
/// The spotlight over the user's priority cards.
[[nodiscard]] std::vector<PanelGroup> applyPrioritySpotlight(const std::vector<PanelGroup>& groups,
                                                             const std::set<std::string>& priority);

/// Each group keeps only its ids in `keep`, in order; a group left empty is dropped. Unlike a spotlight, an
/// empty set keeps nothing.
[[nodiscard]] std::vector<PanelGroup> keepPanelIds(const std::vector<PanelGroup>& groups,
                                                   const std::set<std::string>& keep);

} // namespace vidav
