import QtQuick
import QtQuick.Controls
import Vidav

/// One what's-new entry as a dark card: the title, the highlights as icon rows with hairlines between them,
/// the usage-statistics switch for the entry that discloses them, and "Release Notes" and "Got it".
Rectangle {
    id: card
    required property QtObject model
    signal openReleaseNotes()
    signal done()
    implicitHeight: stack.implicitHeight + 36
    radius: 12
    color: VidavTheme.cardFace
    border.color: VidavTheme.cardEdge
    border.width: 1

    Column {
        id: stack
        x: 18
        y: 18
        width: card.width - 36
        spacing: 16

        Text {
            objectName: "whatsNewTitle"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.model.title
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: VidavTheme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Column {
            width: parent.width
            spacing: 0
            Repeater {
                model: card.model.rows
                delegate: Item {
                    id: highlight
                    required property var modelData
                    objectName: "whatsNewHighlight"
                    width: stack.width
                    height: rowContent.height + modelData.paddingTop + modelData.paddingBottom
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + ". " + modelData.sentence
                    Rectangle {
                        objectName: "whatsNewRowLine"
                        visible: highlight.modelData.lineAbove
                        width: parent.width
                        height: 1
                        color: VidavTheme.hairline
                        Accessible.ignored: true
                    }
                    Row {
                        id: rowContent
                        y: highlight.modelData.paddingTop
                        width: parent.width
                        spacing: 10
                        Rectangle {
                            width: 22
                            height: 22
                            radius: 6
                            color: VidavTheme.wellFill
                            border.color: VidavTheme.wellInsetRing
                            border.width: 1
                            Accessible.ignored: true
                            Image {
                                anchors.centerIn: parent
                                width: 11
                                height: 11
                                sourceSize: Qt.size(22, 22)
                                source: highlight.modelData.symbol
                                opacity: 0.7
                            }
                        }
                        Column {
                            width: parent.width - 32
                            spacing: 2
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: highlight.modelData.title
                                font.pixelSize: 13
                                color: VidavTheme.textPrimary
                            }
                            Text {
                                objectName: "whatsNewSentence"
                                width: parent.width
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: highlight.modelData.sentence
                                font.pixelSize: 13
                                color: VidavTheme.textSecondary
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            visible: card.model.showsUsageStatisticsSwitch
            width: parent.width
            height: 1
            color: VidavTheme.hairline
            Accessible.ignored: true
        }
        Column {
            objectName: "whatsNewUsage"
            visible: card.model.showsUsageStatisticsSwitch
            width: parent.width
            spacing: 4
            Item {
                width: parent.width
                height: Math.max(usageLabel.height, usageSwitch.height)
                Text {
                    id: usageLabel
                    anchors.left: parent.left
                    anchors.right: usageSwitch.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: card.model.usageLabel
                    font.pixelSize: 13
                    color: VidavTheme.textPrimary
                    Accessible.ignored: true
                }
                Switch {
                    id: usageSwitch
                    objectName: "whatsNewUsageSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: card.model.usageEnabled
                    Accessible.name: card.model.usageLabel
                    onToggled: {
                        card.model.setUsageEnabled(checked)
                        checked = Qt.binding(() => card.model.usageEnabled)
                    }
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: card.model.usageExplanation
                font.pixelSize: 11
                color: VidavTheme.textSecondary
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: VidavTheme.hairline
            Accessible.ignored: true
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            Button {
                objectName: "whatsNewReleaseNotes"
                visible: card.model.hasReleaseNotes
                text: card.model.releaseNotesButton
                onClicked: card.openReleaseNotes()
            }
            Button {
                objectName: "whatsNewDone"
                text: card.model.doneButton
                onClicked: card.done()
            }
        }
    }
}
