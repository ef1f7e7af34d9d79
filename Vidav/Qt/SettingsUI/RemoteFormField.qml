import QtQuick
import QtQuick.Controls
import Vidav

/// One text row of the Remote page's add form: its title as the label above the field.
Column {
    id: row
    property string title
    property string placeholder
    property alias text: field.text
    width: parent ? parent.width : 0
    spacing: 2
    Text {
        text: L10n.revision, L10n.text(row.title)
        color: VidavTheme.textPrimary
    }
    TextField {
        id: field
        objectName: row.objectName + "-input"
        width: row.width
        placeholderText: row.placeholder === "" ? "" : (L10n.revision, L10n.text(row.placeholder))
        selectByMouse: true
    }
}
