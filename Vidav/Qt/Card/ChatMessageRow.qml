// One recent message on the card itself: the user's marked with ">" on one line, the agent's with as many
// lines as "aiMessageLines" allows (0: every line), both ending in an ellipsis when cut.
import QtQuick
import Vidav

Row {
    id: row
    required property QtObject wells
    property string text
    property bool isUser: false
    property real fontSize: 11
    readonly property int lines: wells.chatRowLines(isUser)

    spacing: 4

    Text {
        id: marker
        visible: row.isUser
        text: ">"
        color: VidavTheme.textTertiary
        font.pixelSize: row.fontSize
        font.bold: true
        font.family: "monospace"
    }
    Text {
        objectName: "chatRowText"
        width: row.width - (row.isUser ? marker.width + row.spacing : 0)
        text: row.wells.chatRowMarkup(row.text, row.isUser)
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        maximumLineCount: row.lines > 0 ? row.lines : 100000
        elide: Text.ElideRight
        color: VidavTheme.textTertiary
        font.pixelSize: row.fontSize
        onLinkActivated: {} // links never open
    }
}
