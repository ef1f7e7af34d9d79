// Catches the clicks that open a context menu over a card or a group header: a right press, or a left press
// with Ctrl held. Every other press is refused so the card's or header's own handlers get it, and hover is
// never taken. The menu is built from `source` at the press and opens as a popup window of its own at the
// pointer, so the small panel window neither clips it nor cuts it with its input shape.
import QtQuick
import Qt.labs.platform as Platform

MouseArea {
    id: host

    /// The `ContextMenuSource` whose factory makes the menu; null or inactive: nothing is caught.
    property var source: null
    /// The menu open now (or last opened); replaced at each press.
    property var openMenu: null

    enabled: source !== null && source.active
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    hoverEnabled: false

    onPressed: (mouse) => {
        if (mouse.button === Qt.RightButton || (mouse.modifiers & Qt.ControlModifier)) {
            host.popUp()
            return
        }
        mouse.accepted = false
    }

    Component { id: menuComponent; Platform.Menu {} }
    Component { id: itemComponent; Platform.MenuItem {} }
    Component { id: separatorComponent; Platform.MenuSeparator {} }

    function fill(menu, entries) {
        for (const entry of entries) {
            if (entry.kind === "separator") {
                menu.addItem(separatorComponent.createObject(menu))
            } else if (entry.kind === "submenu") {
                const submenu = menuComponent.createObject(menu, {title: entry.title})
                fill(submenu, entry.children)
                menu.addMenu(submenu)
            } else {
                const item = itemComponent.createObject(menu, {text: entry.title, checkable: entry.checked,
                                                               checked: entry.checked})
                if (entry.icon !== "")
                    item.icon.source = entry.icon
                const index = entry.index
                item.triggered.connect(() => host.source.choose(index))
                menu.addItem(item)
            }
        }
    }

    function popUp() {
        if (openMenu !== null)
            openMenu.destroy()
        openMenu = menuComponent.createObject(host)
        fill(openMenu, source.build())
        const owner = source
        // Told after the menu's window has gone: until then the pointer on it is not over the panel, and the
        // panel would close under whatever the chosen entry opens.
        openMenu.aboutToHide.connect(() => Qt.callLater(() => { if (owner) owner.menuShown(false) }))
        owner.menuShown(true)
        openMenu.open()
    }
}
