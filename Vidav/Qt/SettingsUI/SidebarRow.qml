import QtQuick
import Vidav

/// One page of the sidebar: its chip and title; a click selects the page.
Rectangle {
    id: row
    property string page
    property string title
    property string icon
    property color chip
    property bool selected: false
    signal clicked()
    objectName: "sidebarRow-" + page
    height: 32
    color: "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 6
        color: SettingsInk.sidebarSelection
        visible: row.selected
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 14
        spacing: 8
        SettingsPageChip {
            size: 24
            icon: row.icon
            tint: row.chip
        }
        Text {
            text: row.title
            textFormat: Text.PlainText
            color: VidavTheme.textPrimary
            font.pixelSize: 13
            maximumLineCount: 1
            elide: Text.ElideRight
            leftPadding: 2
            width: row.width - 14 - 24 - 8 - 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TapHandler { onTapped: row.clicked() }
}
