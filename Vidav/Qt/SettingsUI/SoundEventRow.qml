import QtQuick
import QtQuick.Controls
import Vidav

/// One sound's row: its title with the custom file's name or its description, the menu that chooses or
/// resets the user's file, the preview and the switch. The page's model gives it everything.
Item {
    id: row
    property QtObject sounds
    property var entry
    signal chooseFile()
    implicitHeight: Math.max(label.height, controls.height)
    height: implicitHeight

    Column {
        id: label
        anchors.left: parent.left
        anchors.right: controls.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "soundRowTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: row.entry ? row.entry.title : ""
            color: VidavTheme.textPrimary
        }
        Text {
            objectName: "soundRowCaption"
            visible: text !== ""
            width: parent.width
            // A file's name stays on one line, cut in its middle; a description wraps.
            readonly property bool custom: row.entry !== undefined && row.entry.captionIsCustom
            elide: custom ? Text.ElideMiddle : Text.ElideNone
            wrapMode: custom ? Text.NoWrap : Text.Wrap
            textFormat: Text.PlainText
            text: row.entry ? row.entry.caption : ""
            font.pixelSize: 11
            color: custom && row.sounds ? row.sounds.orange : SettingsInk.caption
        }
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            id: menuButton
            objectName: "soundRowMenu"
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: row.entry ? row.entry.chooseLabel : ""
            TintedSymbol {
                anchors.centerIn: parent
                side: 14
                symbol: row.entry && row.entry.hasCustom ? "waveform.circle.fill" : "waveform"
                tint: row.entry && row.entry.hasCustom && row.sounds ? row.sounds.orange : VidavTheme.textSecondary
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
            }
            Menu {
                id: menu
                objectName: "soundRowMenuItems"
                MenuItem {
                    objectName: "soundRowChoose"
                    icon.source: "qrc:/symbols/folder.svg"
                    icon.color: palette.windowText
                    text: L10n.revision, L10n.text("choose_sound_file")
                    onTriggered: row.chooseFile()
                }
                MenuItem {
                    objectName: "soundRowReset"
                    visible: row.entry !== undefined && row.entry.hasCustom
                    height: visible ? implicitHeight : 0
                    icon.source: "qrc:/symbols/arrow.counterclockwise.svg"
                    icon.color: palette.windowText
                    text: L10n.revision, L10n.text("reset_to_default")
                    onTriggered: row.sounds.resetCustomFile(row.entry.soundName)
                }
            }
        }
        Item {
            objectName: "soundRowPreview"
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            Accessible.role: Accessible.Button
            Accessible.name: row.entry ? row.entry.previewLabel : ""
            TintedSymbol {
                anchors.fill: parent
                side: 22
                symbol: "play.circle.fill"
                tint: VidavTheme.textSecondary
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                cursorShape: Qt.PointingHandCursor
                onClicked: row.sounds.preview(row.entry.soundName)
            }
        }
        Switch {
            objectName: "soundRowSwitch"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: row.entry ? row.entry.title : ""
            checked: row.entry !== undefined && row.entry.isOn
            onToggled: {
                row.sounds.setOn(row.entry.soundName, checked)
                checked = Qt.binding(() => row.entry !== undefined && row.entry.isOn)
            }
        }
    }
}
