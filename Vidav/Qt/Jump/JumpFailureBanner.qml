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
    // The last failure's texts and sizes, kept while the banner fades out after the failure is gone.
    property string heldMessage: ""
    property string heldDismissLabel: ""
    property string heldSettingsLabel: ""
    property bool heldHasSettings: false
    property real heldMarkFontSize: 11
    property real heldTextFontSize: 10
    Binding on heldMessage { when: banner.shown; value: banner.model ? banner.model.message : ""; restoreMode: Binding.RestoreNone }
    Binding on heldDismissLabel { when: banner.shown; value: banner.model ? banner.model.dismissLabel : ""; restoreMode: Binding.RestoreNone }
    Binding on heldSettingsLabel { when: banner.shown; value: banner.model ? banner.model.settingsLabel : ""; restoreMode: Binding.RestoreNone }
    Binding on heldHasSettings { when: banner.shown; value: banner.model ? banner.model.hasSettings : false; restoreMode: Binding.RestoreNone }
    Binding on heldMarkFontSize { when: banner.shown; value: banner.model ? banner.model.markFontSize : 11; restoreMode: Binding.RestoreNone }
    Binding on heldTextFontSize { when: banner.shown; value: banner.model ? banner.model.textFontSize : 10; restoreMode: Binding.RestoreNone }

    visible: opacity > 0
    // Tells the host once the banner of a failure that went has faded out, so it can give the place back.
    onOpacityChanged: if (opacity === 0 && !shown && model !== null) model.fadedOut()
    Component.onCompleted: if (!shown && model !== null) model.fadedOut()
    implicitWidth: 200
    implicitHeight: visible ? stack.implicitHeight + 12 : 0
    height: implicitHeight

    // It comes in and goes out by fading, and gives up its height once it has faded.
    opacity: shown ? 1 : 0
    Behavior on opacity {
        enabled: !banner.reduceMotion
        NumberAnimation { duration: NotchAnimations.duration("micro"); easing: NotchAnimations.easing("micro") }
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: heldMessage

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
                text: banner.model ? banner.model.mark : ""
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: banner.heldMarkFontSize
                font.bold: true
                color: VidavTheme.needsYou
                Accessible.ignored: true
            }
            Text {
                id: message
                objectName: "bannerMessage"
                x: mark.width + 6
                width: Math.max(0, row.width - x - 6 - dismiss.width)
                text: banner.heldMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.family: "monospace"
                font.pixelSize: banner.heldTextFontSize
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
                readonly property string label: banner.heldDismissLabel
                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.onPressAction: if (banner.shown) banner.model.dismiss()
                Text {
                    id: cross
                    x: 2
                    y: 2
                    text: "x"
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: banner.heldTextFontSize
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
                    onClicked: if (banner.shown) banner.model.dismiss()
                }
            }
        }

        Item {
            id: settings
            objectName: "bannerSettings"
            visible: banner.heldHasSettings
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
                text: banner.heldSettingsLabel
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: banner.heldTextFontSize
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
