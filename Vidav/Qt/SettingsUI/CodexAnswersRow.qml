import QtQuick
import QtQuick.Controls
import Vidav

/// Codex's command-line answers under its "Advanced": the switch, what it does, and while it is on the
/// connection's state with "Check connection", and where the socket was looked for while nothing is
/// connected.
Column {
    id: row
    property QtObject agents
    objectName: "codexAnswersRow"
    spacing: 8
    leftPadding: 28
    topPadding: 8
    bottomPadding: 8

    Item {
        width: row.width - row.leftPadding
        height: answersSwitch.height
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.revision, L10n.text("codex_cli_answers_title")
            color: VidavTheme.textPrimary
        }
        Switch {
            id: answersSwitch
            objectName: "codexAnswersSwitch"
            anchors.right: parent.right
            checked: row.agents !== null && row.agents.codexAnswersEnabled
            onToggled: {
                row.agents.setCodexAnswersEnabled(checked)
                checked = Qt.binding(function() { return row.agents !== null && row.agents.codexAnswersEnabled })
            }
        }
    }
    Text {
        width: row.width - row.leftPadding
        wrapMode: Text.Wrap
        text: L10n.revision, L10n.text("codex_cli_answers_caption")
        font.pixelSize: 11
        color: SettingsInk.caption
    }
    Column {
        visible: row.agents !== null && row.agents.codexAnswersEnabled
        width: row.width - row.leftPadding
        spacing: 4
        Item {
            width: parent.width
            height: checkButton.height
            Text {
                objectName: "codexAnswersStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: row.agents ? row.agents.codexAnswersStatus : ""
                font.pixelSize: 11
                color: SettingsInk.caption
            }
            Button {
                id: checkButton
                objectName: "codexAnswersCheck"
                anchors.right: parent.right
                text: L10n.revision, L10n.text("codex_cli_answers_check")
                onClicked: row.agents.checkCodexConnection()
            }
        }
        TextEdit {
            objectName: "codexAnswersSocket"
            visible: text !== ""
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: row.agents ? row.agents.codexAnswersSocketLine : ""
            font.family: "monospace"
            font.pixelSize: 11
            color: SettingsInk.caption
        }
    }
    SettingsFootnote {
        width: row.width - row.leftPadding
        text: L10n.revision, L10n.text("codex_cli_answers_access")
    }
}
