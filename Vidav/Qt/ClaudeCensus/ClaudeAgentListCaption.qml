// "Check Claude Code" under a card whose agent waits by Claude's own list with nothing the panel could show:
// the ask headline's face and ink, at most two lines; no space at all while hidden.
import QtQuick
import Vidav

Text {
    id: caption
    required property ClaudeAgentListCaptionModel model
    objectName: "claudeAgentListCaption"
    visible: caption.model.shown
    height: visible ? implicitHeight : 0
    text: caption.model.text
    textFormat: Text.PlainText
    color: VidavTheme.inkAsk
    font: VidavTheme.font("askHeadline")
    wrapMode: Text.Wrap
    maximumLineCount: caption.model.maximumLines
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
