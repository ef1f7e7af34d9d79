// The permission plate: which session asks, the tool and what it is about to do, how long the ask has been
// open, and the answer keys. Every text and choice comes from the model; session texts are plain text. Each text
// is also a label in the accessibility tree, whole however the plate cuts it.
import QtQuick
import Vidav

Item {
    id: bar
    objectName: "approvalBar"
    required property QtObject cards

    implicitWidth: 360
    implicitHeight: plate.height + 8

    Rectangle {
        id: plate
        objectName: "approvalPlate"
        x: 8 + bar.cards.shakeOffset
        y: 2
        width: bar.width - 16
        height: column.implicitHeight + 12
        radius: 14
        color: VidavTheme.plateFill
        border.width: 1
        border.color: VidavTheme.plateEdge
        Behavior on x { NumberAnimation { duration: 35 } }

        Rectangle {
            x: 14
            width: parent.width - 28
            height: 2.5
            radius: 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.3; color: VidavTheme.needsYou }
                GradientStop { position: 0.7; color: VidavTheme.needsYou }
                GradientStop { position: 1; color: "transparent" }
            }
        }

        Column {
            id: column
            width: parent.width

            // Header: the lamp, "NEEDS YOU" and the queue's place.
            Item {
                width: parent.width
                height: 32
                Row {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Rectangle {
                        width: 26; height: 9; radius: 4.5
                        anchors.verticalCenter: parent.verticalCenter
                        color: VidavTheme.needsYou
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: (L10n.revision, L10n.text("status_waiting")).toUpperCase()
                        color: VidavTheme.needsYou
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1.32
                    }
                }
                Text {
                    objectName: "approvalQueueLabel"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width / 2)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    text: L10n.revision, bar.cards.queueLabel
                    color: VidavTheme.textSecondary
                    font.pixelSize: 11
                }
            }

            // Body: the mascot gutter and the text column; a click anywhere on it jumps to the terminal.
            Item {
                id: body
                objectName: "approvalBody"
                width: parent.width
                height: Math.max(textColumn.implicitHeight, gutter.visible ? 50 : 0)
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.cards.clickPlate()
                }
                Item {
                    id: gutter
                    objectName: "approvalGutter"
                    x: 14
                    width: 56
                    height: 50
                    visible: bar.cards.plateSource !== ""
                    Rectangle { anchors.fill: parent; radius: 10; color: VidavTheme.wellWarm }
                    MascotView {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        objectName: "plateMascot"
                        size: 38
                        source: bar.cards.plateSource
                        status: bar.cards.plateMascot.status || "idle"
                        overlay: bar.cards.plateMascot.overlay || "none"
                        sessionKey: bar.cards.plateMascot.sessionKey || ""
                        projectKey: bar.cards.plateMascot.projectKey || ""
                        paneKey: bar.cards.plateMascot.paneKey || ""
                    }
                }
                Column {
                    id: textColumn
                    x: gutter.visible ? gutter.x + gutter.width + 12 : 14
                    width: parent.width - x - 14
                    spacing: 4

                    Item {
                        width: parent.width
                        height: Math.max(caption.implicitHeight, age.implicitHeight)
                        Row {
                            spacing: 7
                            visible: bar.cards.captionTitle !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            Rectangle {
                                width: 7; height: 7; radius: 2
                                anchors.verticalCenter: parent.verticalCenter
                                color: VidavTheme.workspaceHue(bar.cards.captionTitle)
                            }
                            Text {
                                id: caption
                                objectName: "approvalCaption"
                                width: Math.min(implicitWidth, textColumn.width - 60)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: bar.cards.captionTitle.toUpperCase()
                                color: VidavTheme.textTertiary
                                font.pixelSize: 10
                                font.letterSpacing: 0.88
                                Accessible.name: bar.cards.captionTitle
                            }
                        }
                        Text {
                            id: age
                            objectName: "approvalAge"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: bar.cards.ageText
                            color: VidavTheme.needsYou
                            font.pixelSize: 10
                            font.family: "monospace"
                            Accessible.name: text
                        }
                    }

                    // Why the last jump to this session's terminal failed.
                    JumpFailureBanner {
                        width: parent.width
                        model: bar.cards.jumpFailure
                    }

                    Row {
                        width: parent.width
                        spacing: 6
                        Text {
                            visible: bar.cards.isChildTaskAsk
                            textFormat: Text.PlainText
                            text: L10n.revision, L10n.text("child_ask_label")
                            color: VidavTheme.inkAsk
                            font.pixelSize: 11
                            font.bold: true
                            Accessible.name: text
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: "!"
                            color: VidavTheme.inkAsk
                            font.pixelSize: 11
                            font.bold: true
                        }
                        Text {
                            objectName: "approvalTool"
                            textFormat: Text.PlainText
                            text: bar.cards.tool
                            color: VidavTheme.inkAsk
                            font.pixelSize: 11
                            font.bold: true
                            Accessible.name: text
                        }
                        Text {
                            objectName: "approvalServer"
                            visible: bar.cards.serverName !== ""
                            textFormat: Text.PlainText
                            text: "(" + bar.cards.serverName + ")"
                            color: VidavTheme.requestMetadata
                            font.pixelSize: 10
                            Accessible.name: text
                        }
                        Text {
                            objectName: "approvalHeadline"
                            visible: bar.cards.hasHeadline
                            width: Math.max(0, Math.min(implicitWidth, textColumn.width - x))
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            text: bar.cards.headline
                            color: VidavTheme.inkAsk
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            // The whole headline, however the row cuts it.
                            Accessible.name: text
                        }
                    }

                    // The request well: what the tool is about to do.
                    Rectangle {
                        objectName: "approvalWell"
                        width: parent.width
                        visible: detailRepeater.count > 0
                        height: visible ? detailColumn.implicitHeight + 16 : 0
                        radius: 10
                        color: VidavTheme.wellWarm
                        border.width: 1
                        border.color: VidavTheme.wellInsetRing
                        Column {
                            id: detailColumn
                            x: 10
                            y: 8
                            width: parent.width - 20
                            spacing: 2
                            Repeater {
                                id: detailRepeater
                                model: bar.cards.detailRows
                                delegate: Row {
                                    required property var modelData
                                    width: detailColumn.width
                                    spacing: 4
                                    Text {
                                        id: prefix
                                        visible: text !== ""
                                        textFormat: Text.PlainText
                                        text: modelData.prefix
                                        color: modelData.kind === "removed" ? VidavTheme.diffRemoved
                                               : modelData.kind === "argument" ? VidavTheme.requestMetadata
                                               : modelData.kind === "grepPattern" ? Qt.rgba(0.9, 0.6, 0.9, 1)
                                               : VidavTheme.diffAdded
                                        font.family: "monospace"
                                        font.pixelSize: 10
                                        font.bold: true
                                        Accessible.name: text
                                    }
                                    Text {
                                        objectName: modelData.kind === "command" ? "approvalInput"
                                                                                 : "approvalDetail_" + modelData.kind
                                        width: detailColumn.width - (prefix.visible ? prefix.width + 4 : 0)
                                        textFormat: Text.PlainText
                                        text: modelData.text
                                        wrapMode: modelData.lineLimit === 1 ? Text.NoWrap : Text.WrapAnywhere
                                        maximumLineCount: modelData.lineLimit > 0 ? modelData.lineLimit : 1000
                                        elide: modelData.cutsAtHead ? Text.ElideLeft : Text.ElideRight
                                        color: modelData.kind === "removed" ? VidavTheme.diffRemoved
                                               : modelData.kind === "added" ? VidavTheme.diffAdded
                                               : modelData.kind === "description" ? VidavTheme.textSecondary
                                               : modelData.kind === "range" || modelData.kind === "searchPath"
                                                 || modelData.kind === "path" ? VidavTheme.textTertiary
                                               : modelData.kind === "grepPattern" ? Qt.rgba(0.9, 0.6, 0.9, 0.8)
                                               : modelData.kind === "globPattern" ? Qt.rgba(0.6, 0.8, 1, 1)
                                               : Qt.rgba(1, 1, 1, modelData.kind === "command" ? 0.85 : 0.6)
                                        font.family: modelData.kind === "description" || modelData.kind === "range"
                                                     ? VidavTheme.font("caption").family : "monospace"
                                        font.pixelSize: 11
                                        Accessible.name: text
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The answer keys, at the trailing edge. A key never cuts its label, so keys that are together
            // wider than the plate (longer labels of another language) go on to a second line rather than
            // past the plate's edge.
            Item {
                width: parent.width
                height: keysRow.height + 8
                Flow {
                    id: keysRow
                    objectName: "approvalKeysRow"
                    readonly property real room: parent.width - 28
                    readonly property real naturalWidth: {
                        let total = 0;
                        for (let i = 0; i < keysRepeater.count; ++i) {
                            const key = keysRepeater.itemAt(i);
                            if (key !== null)
                                total += key.implicitWidth + (total > 0 ? spacing : 0);
                        }
                        return total;
                    }
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.bottom: parent.bottom
                    width: Math.min(naturalWidth, room)
                    spacing: 6
                    Repeater {
                        id: keysRepeater
                        model: bar.cards.approvalKeys
                        delegate: PromptCardButton {
                            required property var modelData
                            objectName: modelData.answer === "deny" ? "approvalDeny"
                                        : modelData.answer === "dismiss" ? "approvalDismiss"
                                        : modelData.answer === "allowOnce" ? "approvalAllow" : "approvalAlways"
                            label: L10n.revision, L10n.text(modelData.labelKey)
                            hint: modelData.hint
                            fill: modelData.answer === "allowOnce" ? VidavTheme.approveFill
                                  : modelData.answer === "always" ? VidavTheme.approveAlwaysFill
                                  : modelData.answer === "deny" ? VidavTheme.denyFill : "transparent"
                            ink: modelData.answer === "dismiss" ? VidavTheme.textTertiary : VidavTheme.textPrimary
                            onClicked: bar.cards.pressApprovalKey(modelData.answer)
                        }
                    }
                }
            }

            Text {
                objectName: "approvalPersistenceNote"
                visible: bar.cards.persistenceFailed
                x: 14
                width: parent.width - 28
                topPadding: 6
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.revision, L10n.text("permission_persistence_failed")
                color: VidavTheme.textSecondary
                font.pixelSize: 10
            }
        }
    }
}
