// A popover of the panel that holds the panel open while it is shown.
#pragma once

#include <string>
#include <tuple>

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

    // Spelled out rather than a defaulted three-way comparison: <compare> as a header's first include stops
    // moc's parser in the views that include this.
    bool operator==(const PanelPopover&) const = default;
    bool operator<(const PanelPopover& other) const {
        return std::tie(kind, sessionId) < std::tie(other.kind, other.sessionId);
    }
};

} // namespace vidav
