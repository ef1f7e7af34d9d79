import QtQuick
import QtQuick.Controls
import Vidav

/// One text row of the Agents page: its title beside a field that shows `value` and reports every edit. The
/// field follows `value` whenever the model changes it (a form reset), and leaves it alone while it matches.
Item {
    id: row
    property string title
    property string prompt
    property string value
    property bool monospaced: false
    signal edited(string text)
    width: parent ? parent.width : 0
    height: field.height

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        // One column for every label of the page, so the fields line up.
        width: Math.min(130, row.width * 0.35)
        elide: Text.ElideRight
        text: L10n.revision, L10n.text(row.title)
        color: VidavTheme.textPrimary
    }
    TextField {
        id: field
        objectName: row.objectName + "-input"
        anchors.right: parent.right
        width: row.width - label.width - 12
        text: row.value
        placeholderText: row.prompt
        selectByMouse: true
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        Accessible.name: label.text
        onTextEdited: row.edited(text)
        Component.onCompleted: if (row.monospaced) {
            font.family = "monospace"
            font.pixelSize = 12
        }
    }
}
