// The permission-request card: the tool and its input, the queue place, the asking session, and the
// answers. Session texts are plain text.
import QtQuick
import Vidav

Item {
    id: bar

    // "Question 1/2: name"; without a name the separator goes too, whatever a language writes for it.
    function queueText(key) {
        const name = bar.cards.sessionName;
        const label = L10n.format(key, [String(bar.cards.queuePosition), String(bar.cards.queueTotal), name]);
        return name === "" ? label.replace(/\s*[:：]\s*$/, "") : label;
    }
    objectName: "approvalBar"
    required property QtObject cards

    implicitWidth: 360
    implicitHeight: body.implicitHeight + 24

    Column {
        id: body
        x: 12
        y: 12
        width: bar.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(queueLabel.implicitHeight, dismissButton.height)
            Text {
                id: queueLabel
                objectName: "approvalQueueLabel"
                anchors.left: parent.left
                anchors.right: dismissButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: L10n.revision, bar.queueText("approval_queue_label")
                color: VidavTheme.textSecondary
                font.pixelSize: 11
            }
            PromptCardButton {
                id: dismissButton
                objectName: "approvalDismiss"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 20
                label: L10n.revision, L10n.text("dismiss")
                ink: VidavTheme.textTertiary
                onClicked: bar.cards.dismiss()
            }
        }
        Text {
            objectName: "approvalPane"
            visible: text !== ""
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: bar.cards.paneName
            color: VidavTheme.textTertiary
            font.pixelSize: 10
        }
        Text {
            objectName: "approvalTool"
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: bar.cards.tool
            color: VidavTheme.needsYou
            font.pixelSize: 13
            font.bold: true
        }
        Rectangle {
            width: parent.width
            height: input.implicitHeight + 14
            visible: input.text !== ""
            radius: 6
            color: VidavTheme.wellFill
            border.width: 1
            border.color: VidavTheme.hairline
            Text {
                id: input
                objectName: "approvalInput"
                x: 8
                y: 7
                width: parent.width - 16
                textFormat: Text.PlainText
                text: bar.cards.toolInputText
                color: VidavTheme.textPrimary
                font.family: "monospace"
                font.pixelSize: 11
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 6
                elide: Text.ElideRight
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PromptCardButton {
                objectName: "approvalDeny"
                label: L10n.revision, L10n.text("deny")
                fill: VidavTheme.denyFill
                onClicked: bar.cards.deny()
            }
            PromptCardButton {
                objectName: "approvalAlways"
                visible: bar.cards.allowsPersistentApproval
                label: L10n.revision, L10n.text("always")
                fill: VidavTheme.approveAlwaysFill
                onClicked: bar.cards.alwaysAllow()
            }
            PromptCardButton {
                objectName: "approvalAllow"
                label: L10n.revision, L10n.text("allow_once")
                fill: VidavTheme.approveFill
                onClicked: bar.cards.allow()
            }
        }
    }
}
