// The layout of the panel's list: the needs-you list (cards that need input or cool down after an answer,
// oldest first) and the ordered groups of ordered cards (workspace and folder groups, then the "No
// workspace" buckets). Pure: no clock, no settings, no I/O.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"
#include "ZovirOrez/SessionList/PanelCardOrder.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelPins.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

enum class PanelGroupKind { workspace, trailing };

struct PanelGroup {
    /// The label as drawn; every panel store names the group by it.
    std::string header;
    /// Card ids in display order.
    std::vector<std::string> ids;

    /// trailing when the header begins with "No workspace · ".
    [[nodiscard]] PanelGroupKind kind() const;
    /// Empty for a trailing group, else the header.
    [[nodiscard]] std::string workspaceLabel() const;

    bool operator==(const PanelGroup&) const = default;
};

struct PanelGroups {
    /// The needs-you list in display order; unrelated to the user's pins.
    std::vector<std::string> pinned;
    std::vector<PanelGroup> groups;
    bool operator==(const PanelGroups&) const = default;
};

/// What the fold reads; every map is keyed by session id.
struct PanelGroupsInput {
    const SessionMap& sessions;
    /// The multiplexer workspace label of the session's pane.
    std::map<std::string, std::string> paneWorkspace;
    PanelPins pins;
    std::map<std::string, std::string> panePinKeys;
    /// Snapshots frozen when an ask was answered: those cards stay in the needs-you list, ordered by them.
    SessionMap cooling;
    PanelGroupOrder order;
    PanelCardOrder cardOrder;
    PanelCardHomes cardHomes;
    /// A session without an entry is ordered by its id.
    std::map<std::string, std::string> cardOrderKeys;
};

/// Where a working folder places its card: the project folder's label and its canonical path, both absent
/// for a folder outside any project. Worked out from the folder alone, so a caller can keep it per card.
struct PanelFolderPlace {
    std::optional<std::string> label;
    std::optional<std::string> canonicalPath;
    bool operator==(const PanelFolderPlace&) const = default;
};

/// One card as the fold sees it, by reference; the pointees outlive the fold.
struct PanelGroupMember {
    const std::string* id = nullptr;
    const SessionSnapshot* session = nullptr;
    /// The multiplexer workspace label as given (untrimmed); absent without one.
    const std::string* workspace = nullptr;
    /// Absent for a card without a pin key.
    const std::string* pinKey = nullptr;
    /// Absent: the id.
    const std::string* orderKey = nullptr;
    /// The card's folder place kept by the caller; absent: worked out from the card's folder.
    const PanelFolderPlace* folder = nullptr;
};

/// The instant every age and order of a card is measured from: the failure's time for a failed tombstone,
/// else when the card entered its bucket.
[[nodiscard]] TimePoint panelClockReference(const SessionSnapshot& session);

namespace PanelGrouping {

[[nodiscard]] PanelFolderPlace folderPlace(const std::optional<std::string>& cwd);
/// Orders the needs-you list: unseen failures first, then the longest waiting, then by id; each card as its
/// snapshot (a cooling card's frozen one) says.
void orderNeedsYou(std::vector<std::pair<const std::string*, const SessionSnapshot*>>& needsYou);

[[nodiscard]] PanelGroups derivePanelGroups(const PanelGroupsInput& input);
/// No pins, pin keys, cooling cards, orders, homes or card-order keys.
[[nodiscard]] PanelGroups derivePanelGroups(const SessionMap& sessions,
                                            const std::map<std::string, std::string>& paneWorkspace);
/// The same fold over members already keyed, in any order.
[[nodiscard]] PanelGroups derivePanelGroups(const std::vector<PanelGroupMember>& members,
                                            const SessionMap& cooling, const PanelPins& pins,
                                            const PanelGroupOrder& order, const PanelCardOrder& cardOrder,
                                            const PanelCardHomes& cardHomes);

} // namespace PanelGrouping

} // namespace vidav
