#include "Vidav/CardControls/GroupHeaderMenu.h"

#include "Vidav/L10n/L10n.h"

namespace vidav::GroupHeaderMenuBuilder {

bool hasMenu(const GroupHeaderMenuModel& model) {
    using Kind = GroupHeaderMenuModel::Kind;
    return model.kind != Kind::needsYou && (model.kind != Kind::bare || !model.archivableIds.empty());
}

MenuEntries build(const GroupHeaderMenuModel& model, const L10n& l10n,
                  std::function<void(const std::vector<std::string>&)> onArchiveGroup,
                  std::function<void()> onToggleCollapsed, std::function<void()> onTogglePin) {
    using Kind = GroupHeaderMenuModel::Kind;
    MenuEntries menu;
    if (model.kind == Kind::needsYou)
        return menu;
    if (!model.archivableIds.empty()) {
        menu.push_back(
            MenuEntry::command(l10n["archive_group_menu"],
                               [onArchiveGroup = std::move(onArchiveGroup), ids = model.archivableIds] {
                                   if (onArchiveGroup)
                                       onArchiveGroup(ids);
                               }));
        menu.push_back(MenuEntry::separator());
    }
    menu.push_back(MenuEntry::command(l10n[model.isCollapsed ? "fold_expand" : "fold_collapse"],
                                      [onToggleCollapsed = std::move(onToggleCollapsed)] {
                                          if (onToggleCollapsed)
                                              onToggleCollapsed();
                                      }));
    if (model.kind == Kind::workspace || model.kind == Kind::trailing)
        menu.push_back(MenuEntry::command(l10n[model.isPinned ? "menu_unpin" : "menu_pin"],
                                          [onTogglePin = std::move(onTogglePin)] {
                                              if (onTogglePin)
                                                  onTogglePin();
                                          }));
    return menu;
}

} // namespace vidav::GroupHeaderMenuBuilder
