// The question plate: the question, its options as numbered or check-box rows, an answer box or an Other box,
// the page and queue counters, the keys and, for a Codex question, its delivery status line. The page, the
// answers given and the typed texts live in the model (they survive a rebuild of the panel); the view draws
// them and forwards clicks and typing. Session texts are plain text.
import QtQuick
import Vidav

Item {
    id: bar
    objectName: "questionBar"
    required property QtObject cards

    implicitWidth: 360
    implicitHeight: body.implicitHeight + 20

    // A box clicked into holds the keyboard for the window: the panel never takes focus by itself, and on X11
    // typed keys are lost otherwise.
    function holdKeyboard(box) {
        box.forceActiveFocus()
        if (box.Window.window)
            box.Window.window.requestActivate()
    }

    Column {
        id: body
        x: 0
        y: 10
        width: bar.width
        spacing: 8

        // Header: the agent's mark, the pane or folder, the queue label and the terminal button.
        Item {
            x: 14
            width: parent.width - 28
            height: Math.max(queueLabel.implicitHeight, 16)
            Row {
                id: headerLeft
                spacing: 5
                anchors.verticalCenter: parent.verticalCenter
                MascotView {
                    visible: bar.cards.sessionSource !== ""
                    size: 12
                    source: bar.cards.sessionSource || "claude"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                id: queueLabel
                objectName: "questionQueueLabel"
                anchors.left: headerLeft.right
                anchors.leftMargin: 5
                anchors.right: jumpButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: L10n.revision, bar.cards.queueLabel
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 11
            }
            Text {
                id: jumpButton
                objectName: "questionJump"
                visible: bar.cards.canJump
                width: visible ? 16 : 0
                height: 16
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: ">_"
                color: Qt.rgba(1, 1, 1, jumpArea.containsMouse ? 0.9 : 0.45)
                font.pixelSize: 10
                font.bold: true
                Accessible.role: Accessible.Button
                Accessible.name: L10n.revision, L10n.text("jump_to_terminal")
                MouseArea {
                    id: jumpArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: bar.cards.jump()
                }
            }
        }

        // The question line: "?", the header tag, the question and the counters.
        Item {
            x: 14
            width: parent.width - 28
            height: Math.max(questionText.implicitHeight, tags.height)
            Row {
                id: lead
                spacing: 6
                Text {
                    visible: bar.cards.isChildTaskAsk
                    textFormat: Text.PlainText
                    text: L10n.revision, L10n.text("child_ask_label")
                    color: VidavTheme.inkAsk
                    font.pixelSize: 11
                    font.bold: true
                }
                Text {
                    textFormat: Text.PlainText
                    text: "?"
                    color: bar.cards.accent
                    font.pixelSize: 11
                    font.bold: true
                }
                Rectangle {
                    visible: bar.cards.pageHeader !== ""
                    width: headerText.implicitWidth + 10
                    height: headerText.implicitHeight + 4
                    radius: 4
                    color: Qt.rgba(bar.cards.accent.r, bar.cards.accent.g, bar.cards.accent.b, 0.12)
                    Text {
                        id: headerText
                        objectName: "questionHeader"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: bar.cards.pageHeader
                        color: bar.cards.accent
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        Accessible.name: text
                    }
                }
            }
            Text {
                id: questionText
                objectName: "questionText"
                anchors.left: lead.right
                anchors.leftMargin: 6
                anchors.right: tags.left
                anchors.rightMargin: 6
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                text: bar.cards.pageQuestion
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: 11
                font.weight: Font.Medium
                Accessible.name: text
            }
            Row {
                id: tags
                anchors.right: parent.right
                spacing: 4
                Repeater {
                    model: [bar.cards.pageCounter, bar.cards.queueCounter].filter(t => t !== "")
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        objectName: index === 0 && bar.cards.pageCounter !== "" ? "questionPageCounter"
                                                                                 : "questionQueueCounter"
                        property alias text: counterText.text
                        width: counterText.implicitWidth + 10
                        height: counterText.implicitHeight + 4
                        radius: 4
                        color: Qt.rgba(1, 1, 1, 0.12)
                        Text {
                            id: counterText
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: modelData
                            color: VidavTheme.textSecondary
                            font.pixelSize: 10
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }

        // The options, the Other row and its box.
        Column {
            x: 14
            width: parent.width - 28
            spacing: 4
            enabled: bar.cards.gateOpen
            Repeater {
                model: bar.cards.questionRows
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    objectName: "questionOption" + modelData.number
                    readonly property string label: modelData.number < 0 ? L10n.text("other") : modelData.label
                    readonly property bool lit: rowArea.containsMouse || (modelData.isOn && (bar.cards.multiSelect
                                                                                            || bar.cards.returnToCodex))
                    width: parent.width
                    height: rowContent.implicitHeight + 14
                    radius: 4
                    opacity: enabled ? 1 : 0.45
                    color: bar.cards.multiSelect && modelData.isOn
                           ? Qt.rgba(bar.cards.accent.r, bar.cards.accent.g, bar.cards.accent.b, 0.12)
                           : lit ? VidavTheme.surfaceHover : VidavTheme.surface
                    border.width: 1
                    border.color: lit ? Qt.rgba(bar.cards.accent.r, bar.cards.accent.g, bar.cards.accent.b, 0.4)
                                      : VidavTheme.hairlineCrisp
                    Accessible.role: bar.cards.multiSelect ? Accessible.CheckBox : Accessible.Button
                    Accessible.name: label
                    Row {
                        id: rowContent
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 20
                        spacing: 8
                        Text {
                            width: bar.cards.multiSelect ? 14 : 10
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                            text: bar.cards.multiSelect ? (row.modelData.isOn ? "☑" : "☐") : (row.lit ? "▸" : " ")
                            color: bar.cards.multiSelect && !row.modelData.isOn ? Qt.rgba(1, 1, 1, 0.4)
                                                                                : bar.cards.accent
                            font.pixelSize: bar.cards.multiSelect ? 11 : 9
                            font.bold: true
                        }
                        Text {
                            visible: !bar.cards.multiSelect
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: row.modelData.number < 1 ? "…" : row.modelData.number + "."
                            color: bar.cards.accent
                            font.pixelSize: 10
                        }
                        Column {
                            spacing: 2
                            width: rowContent.width - 40
                            Text {
                                width: parent.width
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: L10n.revision, row.label
                                color: Qt.rgba(1, 1, 1, row.lit || row.modelData.isOn ? 1 : 0.75)
                                font.pixelSize: 11
                            }
                            Text {
                                visible: text !== ""
                                width: parent.width
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                text: row.modelData.description
                                color: VidavTheme.textSecondary
                                font.pixelSize: 10
                            }
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: bar.cards.chooseRow(row.modelData.number)
                    }
                }
            }
            AnswerBox {
                id: otherBox
                objectName: "questionOtherBox"
                fieldName: "questionOtherField"
                width: parent.width
                visible: bar.cards.showsOtherBox
                boxText: bar.cards.otherText
                onEdited: text => bar.cards.setOtherText(text)
                onSubmitted: bar.cards.submitOtherText()
                onVisibleChanged: if (visible) field.forceActiveFocus()
            }
        }

        AnswerBox {
            id: answerBox
            objectName: "questionAnswerBox"
            fieldName: "questionField"
            x: 14
            width: parent.width - 28
            visible: bar.cards.showsAnswerBox
            boxText: bar.cards.answerText
            onEdited: text => bar.cards.setAnswerText(text)
            onSubmitted: bar.cards.submitAnswerText()
            Component.onCompleted: if (visible) field.forceActiveFocus()
        }

        // The keys: BACK at the leading edge, the others at the trailing edge.
        Item {
            x: 14
            width: parent.width - 28
            height: keysRow.height
            PromptCardButton {
                objectName: "questionKey_back"
                visible: (bar.cards.questionKeys || []).some(k => k.action === "back")
                label: L10n.revision, L10n.text("back")
                enabled: bar.cards.gateOpen
                onClicked: bar.cards.pressQuestionKey("back")
            }
            Row {
                id: keysRow
                anchors.right: parent.right
                spacing: 6
                Repeater {
                    model: (bar.cards.questionKeys || []).filter(k => k.action !== "back")
                    delegate: PromptCardButton {
                        required property var modelData
                        // DENY and Return to Codex both skip the question.
                        objectName: modelData.action === "deny" || modelData.action === "returnToCodex"
                                    ? "questionSkip"
                                    : modelData.action === "dismiss" ? "questionDismiss"
                                    : "questionKey_" + modelData.action
                        label: L10n.revision, L10n.text(modelData.labelKey)
                        enabled: modelData.enabled
                        fill: modelData.primary ? VidavTheme.needsYou
                              : modelData.action === "deny" ? VidavTheme.denyFill : "transparent"
                        ink: modelData.primary ? Qt.rgba(0, 0, 0, 0.85)
                             : modelData.action === "dismiss" ? VidavTheme.textTertiary : VidavTheme.textPrimary
                        onClicked: bar.cards.pressQuestionKey(modelData.action)
                    }
                }
            }
        }

        Text {
            objectName: "questionStatus"
            visible: bar.cards.hasStatusLine
            x: 14
            width: parent.width - 28
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: (L10n.revision, bar.cards.statusKey === "" ? "" : L10n.text(bar.cards.statusKey))
            color: VidavTheme.textSecondary
            font.pixelSize: 10
            // The delivery status is read out like the rest of the plate.
            Accessible.name: text
        }
    }

    /// An answer box: ">" and a one-line field, masked for a secret question; Return submits it.
    component AnswerBox: Rectangle {
        id: box
        property string boxText
        property string fieldName
        property alias field: input
        signal edited(string text)
        signal submitted()
        height: 28
        radius: 4
        color: VidavTheme.surface
        border.width: 1
        border.color: input.activeFocus ? bar.cards.accent : VidavTheme.hairlineCrisp
        opacity: bar.cards.gateOpen ? 1 : 0.45
        // Only a person's click asks for the keyboard: showing the plate never takes the focus from another
        // window.
        TapHandler { onTapped: bar.holdKeyboard(input) }
        Text {
            id: chevron
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: ">"
            color: VidavTheme.diffAdded
            font.pixelSize: 10
            font.bold: true
        }
        TextInput {
            id: input
            objectName: box.fieldName
            anchors.left: chevron.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            enabled: bar.cards.gateOpen
            text: box.boxText
            echoMode: bar.cards.secret ? TextInput.Password : TextInput.Normal
            color: "white"
            selectionColor: bar.cards.accent
            font.pixelSize: 11
            onTextEdited: box.edited(text)
            onAccepted: box.submitted()
            onActiveFocusChanged: bar.cards.setBoxFocus(answerBox.field.activeFocus, otherBox.field.activeFocus)
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text === ""
                textFormat: Text.PlainText
                text: L10n.revision, L10n.text("type_answer")
                color: VidavTheme.textTertiary
                font.pixelSize: 11
            }
        }
    }
}
