import QtQuick
import QtQuick.Controls
import Vidav

/// A settings switch with its title and an optional description line below it. The switch shows `isOn` and
/// reports a flip through `flipped`; its owner stores it and the switch reads `isOn` again, so a flip the
/// store did not take never shows as taken.
Item {
    id: row
    property string title
    property string desc
    property bool isOn
    property bool switchEnabled: true
    signal flipped(bool on)
    width: parent ? parent.width : 0
    height: Math.max(texts.height, toggle.height)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: row.title
            color: row.switchEnabled ? VidavTheme.textPrimary : SettingsInk.caption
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
        objectName: row.objectName + "Switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.isOn
        enabled: row.switchEnabled
        Accessible.name: row.title
        Accessible.description: row.desc
        onToggled: {
            row.flipped(checked)
            checked = Qt.binding(() => row.isOn)
        }
    }
}
