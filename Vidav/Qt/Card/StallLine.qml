// A server wait or a usage-limit stall: the warning triangle and the sentence, read as one element.
import QtQuick
import Vidav

Row {
    id: line
    property string text
    property real contentFontSize: 11

    visible: text !== ""
    spacing: 5
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TintedSymbol {
        id: triangle
        y: 2
        symbol: "exclamationmark.triangle.fill"
        side: 11
        tint: VidavTheme.atLimit
    }
    Text {
        objectName: "stallText"
        width: line.width - triangle.width - line.spacing
        textFormat: Text.PlainText
        text: line.text
        color: VidavTheme.atLimit
        font: VidavTheme.fontOfSize(line.contentFontSize, Font.Medium)
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
