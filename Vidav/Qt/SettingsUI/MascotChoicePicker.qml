import QtQuick
import QtQuick.Controls
import Vidav

/// A picker over a model's {options [{title, value, header}], index}: a header titles the rows under it and
/// is never chosen; index -1 (a stored value no row holds) selects nothing and shows no text.
Item {
    id: picker
    property string label
    property string desc
    property var choice: ({})
    property int boxWidth: 190
    property bool labelShown: true
    readonly property var options: choice.options || []
    readonly property int index: choice.index === undefined ? -1 : choice.index
    signal chosen(int index)
    width: parent ? parent.width : 0
    height: Math.max(texts.visible ? texts.height : 0, box.height)

    Column {
        id: texts
        visible: picker.labelShown
        anchors.left: parent.left
        anchors.right: box.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: picker.objectName + "Label"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: picker.label
            color: VidavTheme.textPrimary
        }
        Text {
            objectName: picker.objectName + "Desc"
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
        anchors.right: picker.labelShown ? parent.right : undefined
        anchors.left: picker.labelShown ? undefined : parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: picker.boxWidth
        model: picker.options
        textRole: "title"
        displayText: picker.index >= 0 && picker.index < picker.options.length ? picker.options[picker.index].title : ""
        currentIndex: picker.index
        onCountChanged: currentIndex = Qt.binding(() => picker.index)
        Accessible.name: picker.label
        Accessible.description: displayText
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: modelData.header ? "pickerGroup" : "pickerOption-" + modelData.value
            width: box.popup.width
            text: modelData.title
            enabled: !modelData.header
            font.bold: modelData.header
            leftPadding: modelData.header ? 8 : 20
            highlighted: box.highlightedIndex === index
        }
        onActivated: chosen => {
            picker.chosen(chosen)
            currentIndex = Qt.binding(() => picker.index)
        }
    }
}
