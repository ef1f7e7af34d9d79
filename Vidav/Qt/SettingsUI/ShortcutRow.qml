import QtQuick
import Vidav

/// One action's row: its title, description and conflict line, and the control that shows, records or
/// removes its keys (the recording badge while it records, the key cap and remove while its own switch is
/// on, else "Record Shortcut"). It holds no state: the page's model gives it everything.
Column {
    id: row
    property QtObject shortcuts
    property var entry
    readonly property string control: entry ? entry.control : "record"
    spacing: 4

    Item {
        width: row.width
        height: Math.max(leading.height, trailing.height)

        Column {
            id: leading
            width: row.width - trailing.width - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "shortcutTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: row.entry ? row.entry.title : ""
                color: VidavTheme.textPrimary
            }
            Text {
                objectName: "shortcutDescription"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: row.entry ? row.entry.description : ""
                font.pixelSize: 11
                color: SettingsInk.caption
            }
            Row {
                objectName: "shortcutConflict"
                visible: row.entry !== undefined && row.entry.conflict !== ""
                spacing: 4
                TintedSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    side: 10
                    symbol: "exclamationmark.triangle.fill"
                    tint: row.shortcuts ? row.shortcuts.orange : "orange"
                }
                Text {
                    objectName: "shortcutConflictText"
                    text: row.entry ? row.entry.conflict : ""
                    font.pixelSize: 11
                    color: row.shortcuts ? row.shortcuts.orange : "orange"
                }
            }
        }

        Item {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: row.control === "recording" ? badge.width
                 : row.control === "keyCap" ? keys.width : recordButton.width
            height: row.control === "recording" ? badge.height
                  : row.control === "keyCap" ? keys.height : recordButton.height

            Rectangle {
                id: badge
                objectName: "shortcutRecordingBadge"
                visible: row.control === "recording"
                anchors.right: parent.right
                width: badgeText.implicitWidth + 20
                height: badgeText.implicitHeight + 10
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: row.shortcuts ? row.shortcuts.orange : "orange"
                Accessible.role: Accessible.StaticText
                Accessible.name: row.entry ? row.entry.title + ", " + badgeText.text : ""
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: L10n.revision, L10n.text("shortcut_recording")
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: row.shortcuts ? row.shortcuts.orange : "orange"
                }
            }

            Row {
                id: keys
                visible: row.control === "keyCap"
                anchors.right: parent.right
                spacing: 6
                Rectangle {
                    objectName: "shortcutKeyCap"
                    anchors.verticalCenter: parent.verticalCenter
                    width: keyCapText.implicitWidth + 20
                    height: keyCapText.implicitHeight + 10
                    radius: 6
                    color: Qt.rgba(VidavTheme.textPrimary.r, VidavTheme.textPrimary.g, VidavTheme.textPrimary.b, 0.1)
                    Accessible.role: Accessible.Button
                    Accessible.name: row.entry ? row.entry.title + ", " + row.entry.keyCap : ""
                    Text {
                        id: keyCapText
                        objectName: "shortcutKeyCapText"
                        anchors.centerIn: parent
                        text: row.entry ? row.entry.keyCap : ""
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: VidavTheme.textPrimary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.shortcuts.startRecording(row.entry.action)
                    }
                }
                Item {
                    objectName: "shortcutRemove"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: L10n.revision, L10n.text("remove")
                    TintedSymbol {
                        anchors.fill: parent
                        side: 14
                        symbol: "xmark.circle.fill"
                        tint: VidavTheme.textSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.shortcuts.clear(row.entry.action)
                    }
                }
            }

            Rectangle {
                id: recordButton
                objectName: "shortcutRecordButton"
                visible: row.control === "record"
                anchors.right: parent.right
                width: recordText.implicitWidth + 20
                height: recordText.implicitHeight + 10
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(VidavTheme.textPrimary.r, VidavTheme.textPrimary.g, VidavTheme.textPrimary.b, 0.18)
                Accessible.role: Accessible.Button
                Accessible.name: row.entry ? row.entry.title + ", " + recordText.text : ""
                Text {
                    id: recordText
                    anchors.centerIn: parent
                    text: L10n.revision, L10n.text("shortcut_none")
                    font.pixelSize: 12
                    color: VidavTheme.textSecondary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.shortcuts.startRecording(row.entry.action)
                }
            }
        }
    }

    SettingsFootnote {
        objectName: "shortcutRecordingHint"
        visible: row.control === "recording"
        width: row.width
        text: L10n.revision, L10n.text("shortcut_recording_hint")
    }
}
