// One turn in the conversation well. The user's is marked with ">" and shown as sent; the agent's is cleaned
// and read as inline Markdown. A head window shows the first 6 lines ending in an ellipsis; the tail window
// (the last answer) shows the last 6 lines, with a half-line fade in the ground colour over a cut-off top.
import QtQuick
import Vidav

Item {
    id: row
    required property QtObject wells
    /// Escaped text markup made by the wells; never holds a link or an image of the agent's.
    property string markup
    property bool isUser: false
    property bool tail: false
    property color ground: "black"
    /// The row's height laid out without wrapping, for the page's line pitch.
    readonly property real singleLineHeight: unwrapped.implicitHeight
    readonly property var tailLayout: wells.tailWindow(full.implicitHeight, probe.implicitHeight)

    implicitHeight: tail ? tailLayout.height : head.implicitHeight

    Text {
        id: marker
        visible: row.isUser
        width: row.isUser ? implicitWidth : 0
        text: ">"
        color: VidavTheme.textTertiary
        font.pixelSize: 12
        font.bold: true
    }

    Item {
        id: body
        x: row.isUser ? marker.width + 4 : 0
        width: Math.max(row.width - x, 0)
        height: row.height

        Text {
            id: head
            objectName: "turnText"
            visible: !row.tail
            width: parent.width
            text: row.markup
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            color: row.isUser ? VidavTheme.textTertiary : VidavTheme.textSecondary
            font.family: VidavTheme.font("body").family
            font.pixelSize: VidavTheme.font("body").pixelSize
            font.weight: VidavTheme.font("body").weight
            onLinkActivated: {} // links never open
        }

        Item {
            id: tailWindow
            objectName: "tailWindow"
            visible: row.tail
            width: parent.width
            height: row.tailLayout.height
            clip: true

            Text {
                id: full
                objectName: "turnText"
                y: row.tailLayout.textTop
                width: parent.width
                text: row.markup
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                color: head.color
                font: head.font
            }
            Rectangle {
                objectName: "tailFade"
                width: parent.width
                height: row.tailLayout.fadeHeight
                visible: height > 0
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(row.ground.r, row.ground.g, row.ground.b, 0.3) }
                    GradientStop { position: 1; color: Qt.rgba(row.ground.r, row.ground.g, row.ground.b, 0) }
                }
            }
            Text {
                id: probe
                visible: false
                text: "X"
                font: head.font
            }
        }
    }

    Text {
        id: unwrapped
        visible: false
        text: row.markup
        textFormat: Text.StyledText
        font: head.font
    }
}
