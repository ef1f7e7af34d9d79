// Makes a context menu from a `ContextMenuSource`'s entries, as native menus of Qt's platform module. A file
// of its own, made at the first menu a host opens: the module's plugin loads with the first file that
// imports it, and the hosts sit on every card and group header made as the panel starts.
import QtQuick
import Qt.labs.platform as Platform

QtObject {
    id: maker

    property Component menuComponent: Component { Platform.Menu {} }
    property Component itemComponent: Component { Platform.MenuItem {} }
    property Component separatorComponent: Component { Platform.MenuSeparator {} }

    /// A new menu under `parent` holding `entries`; a chosen entry calls `choose` with its index.
    function make(parent, entries, choose) {
        const menu = menuComponent.createObject(parent)
        fill(menu, entries, choose)
        return menu
    }

    function fill(menu, entries, choose) {
        for (const entry of entries) {
            if (entry.kind === "separator") {
                menu.addItem(separatorComponent.createObject(menu))
            } else if (entry.kind === "submenu") {
                const submenu = menuComponent.createObject(menu, {title: entry.title})
                fill(submenu, entry.children, choose)
                menu.addMenu(submenu)
            } else {
                const item = itemComponent.createObject(menu, {text: entry.title, checkable: entry.checked,
                                                               checked: entry.checked})
                if (entry.icon !== "")
                    item.icon.source = entry.icon
                const index = entry.index
                item.triggered.connect(() => choose(index))
                menu.addItem(item)
            }
        }
    }
}
