import QtQuick
import Vidav

/// One species of the Mascots page's gallery: its live mascot in a seat, its name and, when asked, its
/// collection, and a checkmark when it is the current choice. While `selectable`, the creature part of the
/// row, the empty stretch up to the checkmark included, is one button that selects it.
Item {
    id: row
    property string speciesID
    property string name
    property string status: "working"
    property bool isSelected: false
    property bool selectable: false
    property bool showsCollection: false
    property string collectionLabel
    property color nameColor: VidavTheme.textPrimary
    property string selectedLabel
    property int seatWidth: 40
    property int seatHeight: 36
    property int mascotSize: 32
    signal selected()
    objectName: "creatureRow-" + speciesID
    width: parent ? parent.width : 0
    height: Math.max(seat.height, names.height) + 8

    // The creature part: seat, names and the stretch beside them.
    Item {
        id: control
        objectName: "creatureRowControl"
        x: 6
        y: 4
        width: trailing.visible ? trailing.x - 12 - x : row.width - 12
        height: row.height - 8
        Accessible.role: row.selectable ? Accessible.Button : Accessible.StaticText
        Accessible.name: row.name
        Accessible.onPressAction: if (row.selectable) row.selected()

        GallerySeat {
            id: seat
            objectName: "gallerySeat"
            seatWidth: row.seatWidth
            seatHeight: row.seatHeight
            anchors.verticalCenter: parent.verticalCenter
            MascotView {
                objectName: "galleryMascot"
                anchors.centerIn: parent
                source: "claude"
                status: row.status
                overlay: "none"
                size: row.mascotSize
                speciesOverride: row.speciesID
            }
        }
        Column {
            id: names
            anchors.left: seat.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "creatureName"
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.name
                font.pixelSize: 12
                font.weight: Font.Medium
                color: row.nameColor
            }
            Text {
                objectName: "creatureCollection"
                visible: row.showsCollection
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.collectionLabel
                font.pixelSize: 10
                color: SettingsInk.caption
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: row.selectable
            cursorShape: row.selectable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.selected()
        }
    }
    TintedSymbol {
        id: trailing
        objectName: "creatureSelectedMark"
        visible: row.isSelected
        symbol: "checkmark"
        side: 12
        tint: SettingsInk.link
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Graphic
        Accessible.name: row.selectedLabel
    }
}
