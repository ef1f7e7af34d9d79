// The permission request a waiting card answers in place: its place in the queue (with the sub-task mark
// for a child's ask), the keys, the note when the permission could not be saved, a one-line summary and the
// tool's details, opened by the Details key.
import QtQuick
import Vidav

Column {
    id: block
    required property QtObject model
    /// The card's view state: survives redraws for as long as the card lives.
    property bool detailsOpen: false

    // The card drops its permission as the ask closes, before the block goes: every read stands the null.
    visible: model ? model.shown : false
    spacing: 3

    Row {
        id: actionRow
        width: block.width
        spacing: 8
        Text {
            id: subTask
            objectName: "inlineSubTask"
            anchors.verticalCenter: parent.verticalCenter
            visible: block.model ? block.model.showsSubTaskMark : false
            textFormat: Text.PlainText
            text: block.model ? block.model.subTaskLabel : ""
            color: VidavTheme.inkAsk
            font: VidavTheme.fontOfSize((block.model ? block.model.fontSize : 11), Font.Bold)
            Accessible.ignored: true
        }
        Text {
            objectName: "inlineQueueLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, block.width - keyRow.width - 16
                                                    - (subTask.visible ? subTask.width + 8 : 0)))
            textFormat: Text.PlainText
            text: block.model ? block.model.queueLabel : ""
            color: Qt.rgba(1, 1, 1, 0.65)
            font: VidavTheme.fontOfSize((block.model ? block.model.fontSize : 11), Font.Medium)
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.name: block.model ? block.model.spokenQueueLabel : ""
        }
        Item {
            height: 1
            width: Math.max(8, block.width - x - keyRow.width)
        }
        Row {
            id: keyRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: block.model && block.model.queueLabel !== "" ? block.model.keys(block.detailsOpen) : []
                delegate: InlineActionKey {
                    required property var modelData
                    objectName: "inlineKey_" + modelData.action
                    face: modelData
                    onPressed: {
                        if (modelData.action === "details")
                            block.detailsOpen = !block.detailsOpen
                        else
                            block.model.press(modelData.action)
                    }
                }
            }
        }
    }

    Text {
        objectName: "inlinePersistenceNote"
        visible: text !== ""
        width: block.width
        textFormat: Text.PlainText
        text: block.model ? block.model.persistenceNote : ""
        wrapMode: Text.Wrap
        color: VidavTheme.textSecondary
        font: VidavTheme.font("caption")
    }

    Text {
        objectName: "inlineSummaryDescription"
        visible: (block.model ? block.model.summaryKind : "") === "description"
        width: block.width
        textFormat: Text.PlainText
        text: block.model ? block.model.summaryText : ""
        color: VidavTheme.textTertiary
        font: VidavTheme.fontOfSize((block.model ? block.model.smallFontSize : 10), Font.Normal)
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Row {
        visible: (block.model ? block.model.summaryKind : "") === "shellCommand"
        width: block.width
        spacing: 4
        Text {
            id: dollar
            textFormat: Text.PlainText
            text: "$"
            color: VidavTheme.diffAdded
            opacity: 0.9
            font.family: "monospace"
            font.pixelSize: block.model ? block.model.smallFontSize : 10
            font.bold: true
        }
        Text {
            objectName: "inlineSummaryCommand"
            width: block.width - dollar.width - 4
            textFormat: Text.PlainText
            text: block.model ? block.model.summaryText : ""
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: "monospace"
            font.pixelSize: block.model ? block.model.smallFontSize : 10
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Rectangle {
        id: details
        objectName: "inlineDetails"
        visible: block.detailsOpen
        width: block.width
        height: visible ? rows.implicitHeight + 16 : 0
        radius: 8
        color: VidavTheme.surface
        border.width: 1
        border.color: VidavTheme.hairlineCrisp
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Column {
            id: rows
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 2
            Repeater {
                model: block.detailsOpen && block.model ? block.model.detailRows : []
                delegate: Text {
                    required property var modelData
                    objectName: "inlineDetail_" + modelData.kind
                    width: rows.width
                    textFormat: Text.PlainText
                    text: modelData.prefix === "" ? modelData.text : modelData.prefix + " " + modelData.text
                    // Qt cuts at the head only a line it does not wrap: a wrapped one-line path would show
                    // its head cut at the box's edge, without an ellipsis.
                    wrapMode: modelData.lineLimit === 1 ? Text.NoWrap : Text.WrapAnywhere
                    maximumLineCount: modelData.lineLimit > 0 ? modelData.lineLimit : 6
                    elide: modelData.cutsAtHead ? Text.ElideLeft : Text.ElideRight
                    color: modelData.kind === "removed" ? VidavTheme.diffRemoved
                           : modelData.kind === "added" || modelData.kind === "command" ? VidavTheme.diffAdded
                           : VidavTheme.textSecondary
                    font.family: modelData.kind === "description" ? VidavTheme.font("caption").family : "monospace"
                    font.pixelSize: block.model ? block.model.smallFontSize : 10
                }
            }
        }
    }
}
