import QtQuick
import QtQuick.Controls
import Vidav

/// The menu button at the sidebar's foot: the zidize's mascot, and the choice of its idle species.
Item {
    id: foot
    required property QtObject view
    objectName: "sidebarCreatureFoot"
    height: 21 + 16
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: view.footTooltip

    // Without a session, project or pane the mascot view draws the cast's idle species: the foot shows what
    // its menu chose, moving as the Mascots page's preview does.
    MascotView {
        id: mascot
        objectName: "footMascot"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        source: "claude"
        status: "working"
        overlay: "none"
        size: 21
        opacity: 0.7
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: view.footTooltip
    TapHandler { onTapped: menu.popup(mascot, 0, -menu.implicitHeight) }

    Menu {
        id: menu
        objectName: "footMenu"
        Instantiator {
            model: foot.view.footOptions
            delegate: MenuItem {
                required property var modelData
                objectName: "footOption:" + modelData.value
                text: modelData.title
                checkable: true
                checked: modelData.value === foot.view.idleSpecies
                onTriggered: foot.view.chooseIdleSpecies(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
