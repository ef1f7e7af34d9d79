// The Appearance page's sample card: one made-up working session drawn as a session card on a patch of the
// panel's black, following the page's card settings. Every value comes from the page's model; a change of a
// followed setting moves the card to its new layout over 0.25 s (at once under reduce motion). The layout the
// card first takes over its model shows at once: the page opens at rest, not on a card still growing.
import QtQuick
import Vidav

Rectangle {
    id: root
    objectName: "appearancePreview"
    property QtObject model: null
    readonly property int rev: model ? model.revision : 0
    readonly property int fontSize: model ? model.previewFontSize : 11
    readonly property int replyLines: model ? model.previewReplyLines : 1
    readonly property bool showModelTag: rev, model ? model.isOn("showModelTag") : true
    readonly property bool showTimeTag: rev, model ? model.isOn("showTimeTag") : true
    readonly property bool showSubagentsBox: rev, model ? model.isOn("showSubagentsBox") : true
    readonly property bool stageNiche: rev, model ? model.isOn("stageNiche") : true
    readonly property int duration: model ? model.animationMilliseconds : 250

    // The model's revision when the card got its model: a later one is a change the card moves to.
    property int firstRevision: -1
    readonly property bool moves: model !== null && rev !== firstRevision
    onModelChanged: firstRevision = model ? model.revision : -1
    Component.onCompleted: firstRevision = model ? model.revision : -1

    // The patch follows the face, whose own height moves: a second animation here would start over at every
    // step of the face's and trail it by another 0.25 s.
    implicitHeight: face.height + 12
    radius: 14
    color: "black"
    Accessible.ignored: true

    component Dot: Item {
        id: dot
        property bool live
        width: 12
        height: 12
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: VidavTheme.wellFill
            border.width: 1
            border.color: VidavTheme.wellInsetRing
        }
        Rectangle {
            objectName: dot.live ? "previewDotLive" : "previewDotDone"
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 2
            color: dot.live ? VidavTheme.working : "transparent"
            border.width: dot.live ? 0 : 1.5
            border.color: VidavTheme.restStroke
        }
    }

    // The card face, its shadow beneath it only.
    Rectangle {
        x: face.x
        y: face.y + 2
        width: face.width
        height: face.height
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.38)
    }
    Rectangle {
        id: face
        x: 6
        y: 6
        width: root.width - 12
        height: Math.max(creature.height, lane.height) + 16
        radius: 12
        color: VidavTheme.cardFace
        border.width: 1
        border.color: VidavTheme.cardEdge

        Behavior on height {
            enabled: root.moves
            NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad }
        }

        Column {
            id: creature
            objectName: "previewCreature"
            x: 13
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            spacing: 4
            Item {
                width: 56
                height: 50
                anchors.horizontalCenter: parent.horizontalCenter
                Rectangle {
                    objectName: "previewNiche"
                    anchors.fill: parent
                    radius: 10
                    color: VidavTheme.wellFill
                    opacity: root.stageNiche ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        enabled: root.moves
                        NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad }
                    }
                }
                Rectangle {
                    width: 40
                    height: 12
                    radius: 6
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 3
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(VidavTheme.footLight.r, VidavTheme.footLight.g, VidavTheme.footLight.b, 0.16) }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
                MascotView {
                    source: "claude"
                    size: 38
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                }
            }
            Row {
                objectName: "previewDotsUnder"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                visible: root.model !== null && root.model.dotsUnderCreature.length > 0
                Repeater {
                    model: root.model ? root.model.dotsUnderCreature : []
                    delegate: Dot {
                        required property var modelData
                        live: modelData
                    }
                }
            }
        }

        Column {
            id: lane
            objectName: "previewLane"
            anchors.left: creature.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 13 + 34
            y: 8
            spacing: 3

            Row {
                id: identity
                width: parent.width
                spacing: 7
                TintedSymbol {
                    symbol: "chevron.down"
                    tint: VidavTheme.working
                    side: 9
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "previewTitle"
                    text: "my-project"
                    font: VidavTheme.font("cardTitle")
                    color: VidavTheme.textPrimary
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, identity.width - 12 - chip.implicitWidth - meta.width - 8 - 4 * 7)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: chip
                    objectName: "previewChip"
                    text: root.model ? root.model.chipText : ""
                    font.family: VidavTheme.font("groupHeader").family
                    font.pixelSize: VidavTheme.font("groupHeader").pixelSize
                    font.weight: VidavTheme.font("groupHeader").weight
                    font.letterSpacing: 1.21
                    color: VidavTheme.working
                    anchors.verticalCenter: parent.verticalCenter
                }
                Item {
                    width: Math.max(8, identity.width - x - meta.width)
                    height: 1
                }
                Row {
                    id: meta
                    objectName: "previewMeta"
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    SessionTag {
                        objectName: "previewModelTag"
                        visible: root.showModelTag
                        text: "OPUS"
                        color: VidavTheme.modelTier("opus") !== undefined ? VidavTheme.modelTier("opus") : VidavTheme.modelOpus
                        sunburst: true
                        weight: Font.DemiBold
                        fillOpacity: 0
                    }
                    Text {
                        objectName: "previewAge"
                        visible: root.showTimeTag
                        text: root.model ? root.model.age : ""
                        font: VidavTheme.font("chip")
                        color: VidavTheme.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }

            Column {
                x: 4
                width: parent.width - 4
                spacing: 3
                Row {
                    width: parent.width
                    spacing: 4
                    Text {
                        id: mark
                        text: ">"
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: root.fontSize
                        font.bold: true
                        color: VidavTheme.textTertiary
                    }
                    Text {
                        objectName: "previewReply"
                        width: parent.width - mark.width - 4
                        text: "Find why sessions expire early and fix the token refresh path in the authentication module."
                        font.pixelSize: root.fontSize
                        color: VidavTheme.textTertiary
                        wrapMode: Text.Wrap
                        maximumLineCount: root.replyLines > 0 ? root.replyLines : 100000
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "previewTool"
                    width: parent.width
                    text: "Edit src/auth.ts"
                    font.pixelSize: root.fontSize
                    color: VidavTheme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Row {
                objectName: "previewRail"
                visible: root.showSubagentsBox
                spacing: 7
                Repeater {
                    model: root.model ? root.model.railDots : []
                    delegate: Dot {
                        required property var modelData
                        live: modelData
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    }
                }
                Text {
                    objectName: "previewRailText"
                    text: root.model ? root.model.railText : ""
                    font.family: VidavTheme.font("chip").family
                    font.pixelSize: VidavTheme.font("chip").pixelSize
                    font.letterSpacing: 1.21
                    color: VidavTheme.textTertiary
                }
            }
        }

        TintedSymbol {
            objectName: "previewRailTick"
            symbol: "circle"
            tint: VidavTheme.textTertiary
            side: 15
            anchors.right: parent.right
            anchors.rightMargin: 13 + 3
            anchors.top: parent.top
            anchors.topMargin: 10
        }
        FolderOutline {
            width: 19
            height: 19
            anchors.right: parent.right
            anchors.rightMargin: 13 + 2
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 9
            ink: VidavTheme.textTertiary
            lineWidth: 1.5
        }
    }
}
