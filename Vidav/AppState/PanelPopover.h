// A popover of the panel that holds the panel open while it is shown.
#pragma once

#include <compare>
#include <string>

namespace vidav {

struct PanelPopover {
    enum class Kind { rename, archivedList };
    Kind kind = Kind::archivedList;
    /// The renamed card; empty for the archived list.
    std::string sessionId;

    static PanelPopover rename(std::string sessionId) { return {Kind::rename, std::move(sessionId)}; }
    static PanelPopover archivedList() { return {Kind::archivedList, {}}; }

    auto operator<=>(const PanelPopover&) const = default;
};

} // namespace vidav
