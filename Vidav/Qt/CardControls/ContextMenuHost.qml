// Catches the clicks that open a context menu over a card or a group header: a right press, or a left press
// with Ctrl held. Every other press is refused so the card's or header's own handlers get it, and hover is
// never taken. The menu is built from `source` at the press and opens as a popup window of its own at the
// pointer, so the small panel window neither clips it nor cuts it with its input shape.
import QtQuick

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

    // The menus' maker, made at this host's first menu and kept. It is named by its file's address: a type
    // named in this file would be loaded with it, and with it Qt's platform module, as the panel starts.
    property QtObject maker: null

    function popUp() {
        if (openMenu !== null)
            openMenu.destroy()
        if (maker === null)
            maker = Qt.createComponent(Qt.resolvedUrl("ContextMenuMaker.qml"), Component.PreferSynchronous, host)
                        .createObject(host)
        openMenu = maker.make(host, source.build(), (index) => host.source.choose(index))
        const owner = source
        // Told after the menu's window has gone: until then the pointer on it is not over the panel, and the
        // panel would close under whatever the chosen entry opens.
        openMenu.aboutToHide.connect(() => Qt.callLater(() => { if (owner) owner.menuShown(false) }))
        owner.menuShown(true)
        openMenu.open()
    }
}
