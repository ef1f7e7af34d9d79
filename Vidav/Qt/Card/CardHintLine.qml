// Where to answer when the panel cannot (Codex, the chat app, Cursor, the agent list): the hint look, one
// point under the content size, never under 10.
import QtQuick
import Vidav

Text {
    /// The card's "contentFontSize".
    property real contentFontSize: 11
    visible: text !== ""
    textFormat: Text.PlainText
    color: VidavTheme.needsYou
    opacity: 0.85
    font: VidavTheme.fontOfSize(Math.max(contentFontSize - 1, 10), Font.Normal)
    elide: Text.ElideRight
    maximumLineCount: 1
}
