// A popover of the panel that holds the panel open while it is shown.
#pragma once

#include <compare>
#include <string>

namespace vidav {

struct PanelPopover {
    enum class Kind { rename, archivedList, contextMenu };
    Kind kind = Kind::archivedList;
    /// The renamed card; empty for the others.
    std::string sessionId;

    static PanelPopover rename(std::string sessionId) { return {Kind::rename, std::move(sessionId)}; }
    static PanelPopover archivedList() { return {Kind::archivedList, {}}; }
    /// A card's or a group header's context menu: a window of its own, so the pointer on it has left the
    /// panel.
    static PanelPopover contextMenu() { return {Kind::contextMenu, {}}; }

    auto operator<=>(const PanelPopover&) const = default;
};

} // namespace vidav
