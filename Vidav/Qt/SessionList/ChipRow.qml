// The chip row at the top of the open list: the needs-you chip, the bucket chips, the Priority chip and the
// archived-sessions button, kept to the leading edge. The row is laid out at each density step; the model
// picks the first whose width fits and only that copy is drawn and takes the pointer, so labels never
// truncate. The archived button opens the archived-sessions popover, which points at the button.
import QtQuick
import Vidav

Item {
    id: root

    /// The row's model (`ChipRowModel`).
    property QtObject model: null
    /// The panel's tooltips (`PanelTooltips`); none without.
    property QtObject tooltips: null
    property bool reduceMotion: false

    readonly property bool shown: model !== null && model.shown
    /// How far below the row's top the open archived popover reaches; 0 while it is closed.
    readonly property real doorReach: doorLoader.item ? doorLoader.item.reach : 0
    /// The step drawn: 0 is the roomiest.
    readonly property int rung: model === null ? 2
        : model.chooseRung([copy0.implicitWidth, copy1.implicitWidth, copy2.implicitWidth], width)

    // The archived button's layer effect, made the first time its layer is on and kept. It is named by its
    // file's address: a type named in this file would be loaded with it, and with it Qt's effects module, its
    // plugin and its shader compiler, as the panel starts, though the software scene graph never draws it.
    readonly property var madeLayers: ({})
    function hoverLayer() {
        if (!madeLayers.hover)
            madeLayers.hover = Qt.createComponent(Qt.resolvedUrl("ArchivedChipHoverLayer.qml"),
                                                  Component.PreferSynchronous, root)
        return madeLayers.hover
    }

    objectName: "chipRow"
    visible: shown
    implicitHeight: shown ? copy0.implicitHeight : 0
    height: implicitHeight

    component RowCopy: Row {
        id: line
        required property int step
        required property Item owner
        readonly property bool live: owner.rung === step
        readonly property var rungValues: owner.model ? owner.model.rungs[step]
                                                      : ({tracking: 0, rowSpacing: 2, lampSpacing: 3})
        objectName: "chipRowCopy" + step
        leftPadding: 12
        rightPadding: 4
        topPadding: 7
        bottomPadding: 7
        spacing: rungValues.rowSpacing
        // The copies that are not drawn are only measured: hidden, they still lay out their chips (a row
        // places the chips that are themselves visible), and they leave the scene the window draws.
        visible: live
        z: live ? 1 : 0
        Repeater {
            model: line.owner.model ? line.owner.model.chips : null
            delegate: ChipFace {
                required property var chip
                chipData: chip
                tracking: line.rungValues.tracking
                lampSpacing: line.rungValues.lampSpacing
                live: line.live
                owner: line.owner
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
        }
    }

    RowCopy { id: copy0; step: 0; owner: root }
    RowCopy { id: copy1; step: 1; owner: root }
    RowCopy { id: copy2; step: 2; owner: root }

    component ChipFace: Item {
        id: face
        property var chipData: ({})
        property real tracking: 0
        property real lampSpacing: 3
        property bool live: false
        property Item owner: null
        readonly property bool archivedButton: chipData.kind === "archived"
        readonly property bool pressed: area.pressed && chipData.enabled

        objectName: live ? "chip:" + chipData.id : "measure:" + chipData.id
        implicitWidth: content.implicitWidth + 8
        implicitHeight: content.implicitHeight + 6
        // The platform's disabled look; a press dims the label.
        opacity: !chipData.enabled ? 0.45 : pressed ? 0.72 : 1

        Accessible.role: Accessible.Button
        Accessible.ignored: !live
        Accessible.name: chipData.accessibleLabel || ""
        // AT-SPI carries no text value for a button: the count is its description.
        Accessible.description: chipData.accessibleValue || ""
        Accessible.selectable: chipData.kind === "bucket" || chipData.kind === "priority"
        Accessible.selected: chipData.selected === true
        Accessible.onPressAction: if (live) face.owner.model.press(chipData.id)

        Row {
            id: content
            x: 4
            y: 3
            spacing: face.archivedButton ? 2 : face.lampSpacing
            // The layer's effect reads it.
            property real hoverBrightness: face.chipData.hovered ? 0.08 : 0
            Behavior on hoverBrightness {
                enabled: !face.owner.reduceMotion
                NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
            }
            layer.enabled: face.archivedButton && face.live && GraphicsInfo.api !== GraphicsInfo.Software
                && GraphicsInfo.api !== GraphicsInfo.Unknown
            layer.effect: layer.enabled ? face.owner.hoverLayer() : null

            Item {
                objectName: "chipLamp"
                visible: face.chipData.lampShown === true
                width: 6
                height: 6
                anchors.verticalCenter: parent.verticalCenter
                RoundedGlow {
                    anchors.fill: lamp
                    visible: face.live && face.chipData.lampLit === true
                    glowRadius: 3
                    spread: 0
                    cornerRadius: 6
                    color: face.chipData.lampGlow || "transparent"
                }
                Rectangle {
                    id: lamp
                    objectName: "chipLampDot"
                    anchors.fill: parent
                    radius: 3
                    color: face.chipData.lampFill || "transparent"
                    border.width: face.chipData.lampRing && face.chipData.lampRing.a > 0 ? 1.5 : 0
                    border.color: face.chipData.lampRing || "transparent"
                }
            }
            TintedSymbol {
                visible: face.archivedButton
                symbol: "archivebox"
                side: 8
                tint: VidavTheme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                objectName: "chipText"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.StyledText
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                font.family: VidavTheme.font("chip").family
                font.pixelSize: VidavTheme.font("chip").pixelSize
                font.weight: VidavTheme.font("chip").weight
                font.letterSpacing: face.archivedButton ? 0 : face.tracking
                color: face.chipData.labelColor || VidavTheme.textTertiary
                Behavior on color {
                    enabled: !face.owner.reduceMotion
                    ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
                }
                // Our own words, escaped; the count bold in a brighter grey.
                readonly property string shownText: (face.chipData.prefix || "") + (face.chipData.countText || "")
                                                    + (face.chipData.suffix || "")
                text: face.escaped(face.chipData.prefix) + "<b><font color=\"" + VidavTheme.textSecondary + "\">"
                      + face.escaped(face.chipData.countText) + "</font></b>" + face.escaped(face.chipData.suffix)
                Accessible.ignored: true
            }
        }

        function escaped(text) {
            return (text || "").replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        }

        // A tap changes what the chip offers: the tooltip under the pointer says the new offer.
        readonly property string tooltipText: chipData.tooltip || ""
        onTooltipTextChanged: {
            if (!chipHover.hovered || face.owner.tooltips === null)
                return
            const anchor = face.mapToItem(null, 0, 0, face.width, face.height)
            face.owner.tooltips.hover("chip:" + face.chipData.id, "", anchor, false)
            face.owner.tooltips.hover("chip:" + face.chipData.id, tooltipText, anchor, true)
        }
        HoverHandler {
            id: chipHover
            enabled: face.live
            cursorShape: face.chipData.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onHoveredChanged: {
                if (face.chipData.hoverKey)
                    face.owner.model.hover(face.chipData.hoverKey, hovered)
                if (face.owner.tooltips !== null && face.chipData.tooltip)
                    face.owner.tooltips.hover("chip:" + face.chipData.id, face.chipData.tooltip,
                                              face.mapToItem(null, 0, 0, face.width, face.height), hovered)
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            enabled: face.live
            acceptedButtons: Qt.LeftButton
            onClicked: face.owner.model.press(face.chipData.id)
        }
        // The archived button tells the row where it is, for the popover to point at.
        onXChanged: publishDoor()
        onWidthChanged: publishDoor()
        onLiveChanged: publishDoor()
        Component.onCompleted: publishDoor()
        function publishDoor() {
            if (live && archivedButton && face.owner.model)
                face.owner.model.publishDoorAnchor(face.mapToItem(root, 0, 0, face.width, face.height))
        }
    }

    // The archived door, made the first time it opens and kept (see ArchivedDoor.qml).
    Loader {
        id: doorLoader
        anchors.fill: parent
        active: status === Loader.Ready || (root.shown && root.model !== null && root.model.doorOpen)
        source: "ArchivedDoor.qml"
        onLoaded: {
            item.model = Qt.binding(() => root.model)
            item.shown = Qt.binding(() => root.shown)
            item.reduceMotion = Qt.binding(() => root.reduceMotion)
        }
    }
}
