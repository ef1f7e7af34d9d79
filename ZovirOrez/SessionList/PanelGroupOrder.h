// The user's order of the panel's groups. A stand-in: the session list grows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vidav {

struct PanelGroupOrder {
    std::vector<std::string> labels;

    PanelGroupOrder() = default;
    /// Keeps the labels in order and drops every repeated label after its first occurrence.
    explicit PanelGroupOrder(const std::vector<std::string>& labels);

    static PanelGroupOrder none() { return {}; }

    /// The order after moving `label` to `index` among the labels drawn now: the drawn labels in their new
    /// order, then the labels of this order that are not drawn, in their order. An index past the end moves
    /// the label last.
    [[nodiscard]] PanelGroupOrder moved(const std::string& label, std::size_t index,
                                        const std::vector<std::string>& drawn) const;

    bool operator==(const PanelGroupOrder&) const = default;
};

} // namespace vidav
