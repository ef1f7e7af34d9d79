// A group header's context menu: archive the group, fold or unfold it, pin or unpin it. Built at the moment
// of the click from the header's latest model.
#pragma once

#include "Vidav/CardControls/MenuEntry.h"

#include <functional>
#include <string>
#include <vector>

namespace vidav {

class L10n;

struct GroupHeaderMenuModel {
    /// The section kinds of the session list.
    enum class Kind { workspace, trailing, needsYou, bare };

    std::string label;
    Kind kind = Kind::workspace;
    bool isPinned = false;
    bool isCollapsed = false;
    /// The sessions "Archive group" archives, in the list's order.
    std::vector<std::string> archivableIds;
    bool operator==(const GroupHeaderMenuModel&) const = default;
};

namespace GroupHeaderMenuBuilder {

/// Whether a header carries a menu at all: never the needs-you header, nor a bare one with nothing to
/// archive; their clicks fall through to what lies behind.
bool hasMenu(const GroupHeaderMenuModel& model);

/// The menu for `model`. "Archive group" hands over the ids as they are now, not as they are when chosen.
MenuEntries build(const GroupHeaderMenuModel& model, const L10n& l10n,
                  std::function<void(const std::vector<std::string>&)> onArchiveGroup,
                  std::function<void()> onToggleCollapsed, std::function<void()> onTogglePin);

} // namespace GroupHeaderMenuBuilder

} // namespace vidav
