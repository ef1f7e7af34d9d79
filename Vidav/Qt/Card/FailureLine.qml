// Why the session stopped: "×" and the reason with its hint, at most two lines, in the inks the card's
// lines model gives (secondary once the failure was seen).
import QtQuick
import Vidav

Row {
    id: line
    property string text
    property string markInk: "alert"
    property string textInk: "alert"
    property real contentFontSize: 11

    visible: text !== ""
    spacing: 5
    Text {
        id: mark
        textFormat: Text.PlainText
        text: "\u00D7"
        color: VidavTheme[line.markInk]
        font: VidavTheme.fontOfSize(line.contentFontSize, Font.Bold)
    }
    Text {
        objectName: "failureText"
        width: line.width - mark.width - line.spacing
        textFormat: Text.PlainText
        text: line.text
        color: VidavTheme[line.textInk]
        font: VidavTheme.fontOfSize(line.contentFontSize, Font.Medium)
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
