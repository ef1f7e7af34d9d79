import QtQuick
import Vidav

/// The Vodav character's row in the gallery: the character itself in one of its two skins, standing in the
/// row with no seat, its name and its collection under it. Nothing to choose.
Item {
    id: row
    property string status: "working"
    property string collectionID
    property string skin
    property string name
    property string collectionLabel
    property int mascotSize: 40
    objectName: "rodarRow-" + collectionID
    width: parent ? parent.width : 0
    height: Math.max(mascot.height, names.height)

    MascotView {
        id: mascot
        objectName: "galleryMascot"
        anchors.verticalCenter: parent.verticalCenter
        source: "claude"
        status: row.status
        overlay: "none"
        size: row.mascotSize
        forceOriginal: true
        rodarSkinOverride: row.skin
        Accessible.ignored: true
    }
    Column {
        id: names
        anchors.left: mascot.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "creatureName"
            textFormat: Text.PlainText
            text: row.name
            font.pixelSize: 12
            font.weight: Font.Medium
            color: VidavTheme.textPrimary
            Accessible.name: text
        }
        Text {
            objectName: "creatureCollection"
            textFormat: Text.PlainText
            text: row.collectionLabel
            font.pixelSize: 10
            color: SettingsInk.caption
            Accessible.name: text
        }
    }
}
