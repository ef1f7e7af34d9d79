// The user's order of cards within each group. A stand-in: the session list grows it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vidav {

struct PanelCardOrder {
    /// A group keeps at most this many keys, the most recently placed ones.
    static constexpr std::size_t maxKeysPerGroup = 48;

    /// Group label to the card keys in the user's order.
    std::map<std::string, std::vector<std::string>> byGroup;

    static PanelCardOrder none() { return {}; }

    /// Without any occurrence of `key` in the group's list; a list left empty loses its entry.
    [[nodiscard]] PanelCardOrder removing(const std::string& key, const std::string& group) const;
    /// With `key` moved to the end of the group's list, of which only the last 48 keys remain.
    [[nodiscard]] PanelCardOrder appended(const std::string& key, const std::string& group) const;
    /// With `key` standing at `seat` among the keys drawn in the group (inserted there, the seat clamped,
    /// when it is not drawn yet).
    [[nodiscard]] PanelCardOrder moved(const std::string& key, const std::string& group, std::size_t seat,
                                       const std::vector<std::string>& drawn) const;

    bool operator==(const PanelCardOrder&) const = default;
};

} // namespace vidav
