// The panel's grouped and ordered card model. A stand-in: the session list grows it (cooling cards, app
// sections and the workspace rules arrive with it); the application state already folds its cards through it.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"
#include "ZovirOrez/SessionList/PanelCardOrder.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelPins.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct PanelGroup {
    std::string header;
    std::vector<std::string> ids;
    bool operator==(const PanelGroup&) const = default;
};

struct PanelGroups {
    /// Pinned cards, drawn above every group, in the order they were pinned.
    std::vector<std::string> pinned;
    std::vector<PanelGroup> groups;
    bool operator==(const PanelGroups&) const = default;
};

/// What the fold reads; every map is keyed by card id.
struct PanelGroupsInput {
    const SessionMap& sessions;
    std::map<std::string, std::string> paneWorkspace;
    PanelPins pins;
    std::map<std::string, std::string> panePinKeys;
    PanelGroupOrder order;
    PanelCardOrder cardOrder;
    PanelCardHomes cardHomes;
    std::map<std::string, std::string> cardOrderKeys;
};

/// One card as the fold sees it, by reference: what it is pinned and homed by, its natural group and its
/// card-order key. The strings outlive the fold.
struct PanelGroupMember {
    const std::string* id = nullptr;
    /// Absent for a card that has no pin key.
    const std::string* pinKey = nullptr;
    const std::string* naturalHeader = nullptr;
    /// The key the stored card order names the card by.
    const std::string* orderKey = nullptr;
};

namespace PanelGrouping {

/// Pinned cards first; every other card goes to its home when it has one, else to its natural group (its
/// workspace, else "No workspace · " and its folder). Groups follow the stored group order, then their
/// headers; cards follow the stored card order, then their ids.
[[nodiscard]] PanelGroups derivePanelGroups(const PanelGroupsInput& input);
/// The same fold over members already keyed, in the order given (the input's is by id).
[[nodiscard]] PanelGroups derivePanelGroups(const std::vector<PanelGroupMember>& members,
                                            const PanelPins& pins, const PanelGroupOrder& order,
                                            const PanelCardOrder& cardOrder, const PanelCardHomes& cardHomes);

/// The header of the group a card falls into when no pin, order or home applies.
[[nodiscard]] std::string naturalHeader(const SessionSnapshot& card,
                                        const std::optional<std::string>& workspace);

/// The key a card is pinned and homed by: the trimmed pane name when not empty, else the source, "|" and
/// the working directory (empty when unknown).
[[nodiscard]] std::string sessionPinKey(const std::optional<std::string>& paneName,
                                        const std::optional<std::string>& cwd, const std::string& source);

} // namespace PanelGrouping

} // namespace vidav
