import QtQuick
import Vidav

/// The selected page's chip and title above it.
Rectangle {
    id: header
    property string title
    property string icon
    property color chip
    objectName: "settingsPageHeader"
    height: 14 + 24 + 6
    color: SettingsInk.windowBackground
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.top: parent.top
        anchors.topMargin: 14
        spacing: 10
        SettingsPageChip {
            size: 24
            icon: header.icon
            tint: header.chip
        }
        Text {
            objectName: "settingsPageTitle"
            text: header.title
            textFormat: Text.PlainText
            color: VidavTheme.textPrimary
            font.pixelSize: 17
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
