import QtQuick
import QtQuick.Controls
import Vidav

/// A behaviour switch: the miniature acting the behaviour out, the title and an optional description, and the
/// switch. The switch shows `isOn` and reports a flip through `flipped`; its owner stores it and the switch
/// reads `isOn` again, so a flip the store did not take never shows as taken.
Item {
    id: row
    property string title
    property string desc
    property bool isOn
    property string animation: "hideFullscreen"
    property bool reduceMotion: false
    signal flipped(bool on)
    implicitHeight: Math.max(mini.height, texts.height, toggle.height)

    NotchMiniature {
        id: mini
        objectName: "behaviorMiniature-" + row.animation
        width: 72
        height: 48
        anchors.verticalCenter: parent.verticalCenter
        animation: row.animation
        reduceMotion: row.reduceMotion
        ground: VidavTheme.surface
        outline: Qt.rgba(SettingsInk.caption.r, SettingsInk.caption.g, SettingsInk.caption.b, 0.15)
    }
    Column {
        id: texts
        anchors.left: mini.right
        anchors.leftMargin: 12
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: row.title
            color: VidavTheme.textPrimary
        }
        Text {
            visible: row.desc.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: row.desc
            font.pixelSize: 11
            color: SettingsInk.caption
        }
    }
    Switch {
        id: toggle
        objectName: "behaviorSwitch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.isOn
        Accessible.name: row.title
        onToggled: {
            row.flipped(checked)
            checked = Qt.binding(() => row.isOn)
        }
    }
}
