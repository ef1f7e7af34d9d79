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

    /// The options with a heading before each collection's species: one section per collection.
    readonly property var entries: {
        const listed = []
        let section = ""
        for (const option of view.footOptions) {
            if (option.section !== "" && option.section !== section) {
                section = option.section
                listed.push({ heading: true, title: section, value: "" })
            }
            listed.push({ heading: false, title: option.title, value: option.value })
        }
        return listed
    }

    Menu {
        id: menu
        objectName: "footMenu"
        Instantiator {
            model: foot.entries
            delegate: MenuItem {
                required property var modelData
                objectName: (modelData.heading ? "footSection:" : "footOption:") +
                            (modelData.heading ? modelData.title : modelData.value)
                text: modelData.title
                enabled: !modelData.heading
                font.bold: modelData.heading
                checkable: !modelData.heading
                checked: !modelData.heading && modelData.value === foot.view.idleSpecies
                onTriggered: foot.view.chooseIdleSpecies(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
