// Under a card known only from Claude's agent list: "Check Claude Code" while its agent waits by the list with
// nothing the panel could show (the ask headline's face and ink, at most two lines), then, when the card has
// no terminal to jump to, where to answer in the hint look. No space at all while both are hidden.
import QtQuick
import Vidav

Column {
    id: block
    // A ClaudeAgentListCaptionModel.
    required property QtObject model
    /// The card's "contentFontSize", for the hint line.
    property real contentFontSize: 11
    readonly property bool captionShown: block.model ? block.model.shown : false
    readonly property string hintText: block.model ? block.model.hint : ""
    visible: captionShown || hintText !== ""
    height: visible ? implicitHeight : 0
    spacing: 2

    Text {
        id: caption
        objectName: "claudeAgentListCaption"
        width: block.width
        visible: block.captionShown
        height: visible ? implicitHeight : 0
        text: block.model ? block.model.text : ""
        textFormat: Text.PlainText
        color: VidavTheme.inkAsk
        font: VidavTheme.font("askHeadline")
        wrapMode: Text.Wrap
        maximumLineCount: block.model ? block.model.maximumLines : 2
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    CardHintLine {
        objectName: "claudeAgentListAnswerHint"
        width: block.width
        text: block.hintText
        contentFontSize: block.contentFontSize
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
