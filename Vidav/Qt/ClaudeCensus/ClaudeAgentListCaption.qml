// "Check Claude Code" under a card whose agent waits by Claude's own list with nothing the panel could show:
// the ask headline's face and ink, at most two lines; no space at all while hidden.
import QtQuick
import Vidav

Text {
    id: caption
    // A ClaudeAgentListCaptionModel.
    required property QtObject model
    objectName: "claudeAgentListCaption"
    visible: caption.model ? caption.model.shown : false
    height: visible ? implicitHeight : 0
    text: caption.model ? caption.model.text : ""
    textFormat: Text.PlainText
    color: VidavTheme.inkAsk
    font: VidavTheme.font("askHeadline")
    wrapMode: Text.Wrap
    maximumLineCount: caption.model ? caption.model.maximumLines : 2
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
