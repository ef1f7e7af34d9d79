// Why the last jump to the session's terminal failed, on its card or its plate: the "!" mark, the failure's
// sentence wrapped beside it, "x" to dismiss and, where a settings page cures the failure and the desktop can
// open it, a button to that page. A click anywhere else on the banner stops here and acts on nothing.
import QtQuick
import Vidav

Item {
    id: banner
    objectName: "jumpFailureBanner"
    /// The host's `JumpFailureBannerModel`.
    required property QtObject model
    property PanelTooltips tooltips: null
    property bool reduceMotion: false

    readonly property bool shown: model !== null && model.shown
    visible: shown
    implicitWidth: 200
    implicitHeight: shown ? stack.implicitHeight + 12 : 0
    height: implicitHeight

    // It comes in by fading; the host removes it.
    opacity: shown ? 1 : 0
    Behavior on opacity {
        enabled: !banner.reduceMotion
        NumberAnimation { duration: NotchAnimations.duration("micro"); easing: NotchAnimations.easing("micro") }
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: shown ? model.message : ""

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.1)
        border.width: 1
        border.color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.35)
    }
    // Takes the clicks the buttons do not, so nothing under the banner (the card's jump, the plate's) sees them.
    MouseArea {
        objectName: "bannerClickStop"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
    }

    Column {
        id: stack
        x: 8
        y: 6
        width: banner.width - 16
        spacing: 6

        Item {
            id: row
            width: parent.width
            height: Math.max(mark.implicitHeight, message.implicitHeight, dismiss.height)

            Text {
                id: mark
                objectName: "bannerMark"
                text: banner.shown ? banner.model.mark : ""
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: banner.shown ? banner.model.markFontSize : 11
                font.bold: true
                color: VidavTheme.needsYou
                Accessible.ignored: true
            }
            Text {
                id: message
                objectName: "bannerMessage"
                x: mark.width + 6
                width: Math.max(0, row.width - x - 6 - dismiss.width)
                text: banner.shown ? banner.model.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.family: "monospace"
                font.pixelSize: banner.shown ? banner.model.textFontSize : 10
                color: Qt.rgba(1, 1, 1, 0.82)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                id: dismiss
                objectName: "bannerDismiss"
                anchors.right: parent.right
                width: cross.implicitWidth + 4
                height: cross.implicitHeight + 4
                readonly property string label: banner.shown ? banner.model.dismissLabel : ""
                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.onPressAction: banner.model.dismiss()
                Text {
                    id: cross
                    x: 2
                    y: 2
                    text: "x"
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: banner.shown ? banner.model.textFontSize : 10
                    font.bold: true
                    color: Qt.rgba(1, 1, 1, 0.45)
                    Accessible.ignored: true
                }
                HoverHandler {
                    onHoveredChanged: {
                        if (banner.tooltips !== null && dismiss.label !== "")
                            banner.tooltips.hover("jumpFailure:dismiss", dismiss.label,
                                                  dismiss.mapToItem(null, 0, 0, dismiss.width, dismiss.height),
                                                  hovered)
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: banner.model.dismiss()
                }
            }
        }

        Item {
            id: settings
            objectName: "bannerSettings"
            visible: banner.shown && banner.model.hasSettings
            width: settingsLabel.implicitWidth + 16
            height: settingsLabel.implicitHeight + 8
            Accessible.role: Accessible.Button
            Accessible.name: settingsLabel.text
            Accessible.onPressAction: banner.model.openSettings()
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.3)
                border.width: 1
                border.color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.55)
            }
            Text {
                id: settingsLabel
                anchors.centerIn: parent
                text: banner.shown ? banner.model.settingsLabel : ""
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: banner.shown ? banner.model.textFontSize : 10
                font.weight: Font.DemiBold
                color: "white"
                Accessible.ignored: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: banner.model.openSettings()
            }
        }
    }
}
