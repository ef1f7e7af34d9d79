// The user's order of cards inside each group, keyed by group header. A card key is the caller's card-order
// key (an app card's own key, else the session id). Every list keeps at most 48 keys.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vidav {

struct PanelCardOrder {
    /// Group label to the card keys in the user's order.
    std::map<std::string, std::vector<std::string>> byGroup;

    static PanelCardOrder none() { return {}; }

    /// The key's position in the group's list; the greatest int when the group has no list or the key is
    /// not in it, so unranked cards sort after ranked ones.
    [[nodiscard]] int rank(const std::string& key, const std::string& group) const;
    /// With `key` standing at `seat` among the keys drawn in the group now (inserted there, the seat clamped,
    /// when it comes from another group); stored keys that are not drawn keep their place behind the drawn
    /// key they followed. At most 48 keys stay, undrawn ones shed first.
    [[nodiscard]] PanelCardOrder moved(const std::string& key, const std::string& group, std::ptrdiff_t seat,
                                       const std::vector<std::string>& drawn) const;
    /// With `key` moved to the end of the group's list, of which only the last 48 keys remain.
    [[nodiscard]] PanelCardOrder appended(const std::string& key, const std::string& group) const;
    /// Without any occurrence of `key` in the group's list; a list left empty loses its entry.
    [[nodiscard]] PanelCardOrder removing(const std::string& key, const std::string& group) const;

    bool operator==(const PanelCardOrder&) const = default;
};

} // namespace vidav
