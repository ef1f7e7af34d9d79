// The user's order of the panel's groups (the same value orders the pinned workspaces and, per group, the
// cards). Bounded to 48 labels; undrawn labels are shed first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vidav {

struct PanelGroupOrder {
    /// The most labels a stored order keeps.
    static constexpr std::size_t capacity = 48;

    std::vector<std::string> labels;

    PanelGroupOrder() = default;
    /// Keeps the labels in order and drops every repeated label after its first occurrence; no capacity.
    explicit PanelGroupOrder(const std::vector<std::string>& labels);

    static PanelGroupOrder none() { return {}; }

    /// The label's position; the greatest int when the order does not hold it, so unordered labels sort
    /// after ordered ones.
    [[nodiscard]] int rank(const std::string& label) const;
    /// The order after the user dropped `label` at `index` among the labels drawn now (top to bottom), the
    /// index clamped to the drawn list. Labels that are not drawn (hidden, filtered or gone groups) keep
    /// their place behind the drawn label they followed; those before every drawn label stay in front.
    /// A label that is not drawn leaves the order unchanged.
    [[nodiscard]] PanelGroupOrder moved(const std::string& label, std::ptrdiff_t index,
                                        const std::vector<std::string>& drawn) const;

    bool operator==(const PanelGroupOrder&) const = default;
};

} // namespace vidav
