import QtQuick
import QtQuick.Controls
import Vidav

/// A settings picker with its title and an optional description line. `index` is the stored choice's option;
/// -1 (a stored value no option offers) selects nothing and shows no text, whatever the box would pick of
/// its own accord, and the stored value stays until the user picks.
Item {
    id: picker
    property string label
    property string desc
    property var titles: []
    property int index: -1
    property int boxWidth: 190
    signal chosen(int index)
    width: parent ? parent.width : 0
    height: Math.max(texts.height, box.height)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: box.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: picker.label
            color: VidavTheme.textPrimary
        }
        Text {
            visible: picker.desc.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: picker.desc
            font.pixelSize: 11
            color: SettingsInk.caption
        }
    }
    ComboBox {
        id: box
        objectName: picker.objectName + "Box"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: picker.boxWidth
        model: picker.titles
        displayText: picker.index < 0 || picker.index >= picker.titles.length ? "" : picker.titles[picker.index]
        currentIndex: picker.index
        onCountChanged: currentIndex = Qt.binding(() => picker.index)
        Accessible.name: picker.label
        onActivated: chosen => {
            picker.chosen(chosen)
            currentIndex = Qt.binding(() => picker.index)
        }
    }
}
