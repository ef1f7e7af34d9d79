// The question card: the question, its options as buttons, a free answer, skip and dismiss. A structured ask
// (one or more questions of the agent's question tool) is answered one question at a time and sent, paired
// with its questions, once the last one is answered; a plain question takes the text as it is. Session texts are plain
// text; answering is off while the model says the question cannot be answered here.
import QtQuick
import Vidav

Item {
    id: bar

    // "Question 1/2: name"; without a name the separator goes too, whatever a language writes for it.
    function queueText(key) {
        const name = (bar.cards.paneName !== "" ? bar.cards.paneName : bar.cards.sessionName);
        const label = L10n.format(key, [String(bar.cards.queuePosition), String(bar.cards.queueTotal), name]);
        return name === "" ? label.replace(/\s*[:：]\s*$/, "") : label;
    }
    objectName: "questionBar"
    required property QtObject cards

    /// The question shown, among the ask's questions (0 for a single question).
    property int page: 0
    /// The answers given so far, one per earlier page.
    property var answers: []
    readonly property bool multi: cards.allQuestions.length > 0
    readonly property var current: multi ? cards.allQuestions[page]
                                         : ({ question: cards.question, header: cards.header,
                                              options: cards.options })

    function choose(answerText) {
        if (!bar.cards.answerEnabled)
            return
        if (!bar.multi) {
            bar.cards.answer(answerText)
            return
        }
        const given = bar.answers.concat([{ question: bar.current.question, answer: answerText }])
        if (bar.page + 1 < bar.cards.allQuestions.length) {
            bar.answers = given
            bar.page += 1
            field.text = ""
        } else {
            bar.cards.answerMulti(given)
        }
    }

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
                objectName: "questionQueueLabel"
                anchors.left: parent.left
                anchors.right: dismissButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: L10n.revision, bar.queueText("question_queue_label")
                color: VidavTheme.textSecondary
                font.pixelSize: 11
            }
            PromptCardButton {
                id: dismissButton
                objectName: "questionDismiss"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 20
                label: L10n.revision, L10n.text("dismiss")
                ink: VidavTheme.textTertiary
                onClicked: bar.cards.dismiss()
            }
        }
        Text {
            objectName: "questionHeader"
            visible: text !== ""
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: bar.current.header || ""
            color: bar.cards.accent
            font.pixelSize: 10
            font.bold: true
        }
        Text {
            objectName: "questionText"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: bar.current.question || ""
            color: VidavTheme.textPrimary
            font.pixelSize: 13
        }
        Flow {
            width: parent.width
            spacing: 6
            visible: optionRepeater.count > 0
            Repeater {
                id: optionRepeater
                model: bar.current.options || []
                delegate: PromptCardButton {
                    required property string modelData
                    required property int index
                    objectName: "questionOption" + index
                    label: modelData
                    fill: VidavTheme.surface
                    enabled: bar.cards.answerEnabled
                    onClicked: bar.choose(modelData)
                }
            }
        }
        Row {
            width: parent.width
            spacing: 6
            Rectangle {
                width: parent.width - send.width - parent.spacing
                height: 26
                radius: 6
                color: VidavTheme.wellFill
                border.width: 1
                border.color: field.activeFocus ? bar.cards.accent : VidavTheme.hairline
                opacity: bar.cards.answerEnabled ? 1 : 0.45
                TextInput {
                    id: field
                    objectName: "questionField"
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    enabled: bar.cards.answerEnabled
                    color: VidavTheme.textPrimary
                    selectionColor: bar.cards.accent
                    font.pixelSize: 12
                    Component.onCompleted: text = bar.cards.initialDraftText
                    onTextEdited: bar.cards.draftChanged(text, ({}), bar.page)
                    onActiveFocusChanged: bar.cards.focusChanged(activeFocus)
                    onAccepted: if (text.trim() !== "") bar.choose(text)
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: field.text === ""
                        textFormat: Text.PlainText
                        text: L10n.revision, L10n.text("answer_placeholder")
                        color: VidavTheme.textTertiary
                        font.pixelSize: 12
                    }
                }
            }
            PromptCardButton {
                id: send
                objectName: "questionSend"
                label: L10n.revision, L10n.text("answer_send")
                fill: bar.cards.accent
                ink: Qt.rgba(0, 0, 0, 0.85)
                enabled: bar.cards.answerEnabled && field.text.trim() !== ""
                onClicked: bar.choose(field.text)
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PromptCardButton {
                objectName: "questionSkip"
                label: L10n.revision, L10n.text("skip")
                onClicked: bar.cards.skip()
            }
        }
    }
}
