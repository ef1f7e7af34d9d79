// The panel's content: the zidize hanging from the top of the window, collapsed (the compact row, the idle
// bar or an empty band on black) or expanded (the plate on the panel gradient with the session list or a
// card), the needs-you glow under it and the tooltip layer over it. Every decision is the model's; this file
// lays it out and reports the pointer and the buttons back.
import QtQuick
import QtQuick.Shapes
import Vidav

TopAnchoredFill {
    id: view

    /// The model of this screen build; the view draws nothing without one.
    property PanelViewModel model: null
    /// The panel column in the view's coordinates: `panelWidth` wide, as tall as it is now. The outline's
    /// ears reach `topExtension` past its sides at the top, and the glow hangs below it.
    readonly property rect columnRect: Qt.rect(body.x, body.y, body.width,
                                               Math.max(body.height, body.item ? body.item.doorReach : 0))
    readonly property string animationName: model ? model.surfaceAnimation : "open"
    /// The column is built a slice at a time between the main thread's other work (the window's hooks, its
    /// first frames) rather than in one stretch; until it is there the column is empty and draws nothing.
    property bool buildsColumnInBackground: false

    anchors.fill: parent

    // The caret's blink and the labels' breathing: a few frames a second on one clock, so that a working
    // session redraws the window a few times a second rather than at the display's rate. It runs while one
    // of them may show; a hidden one keeps its resting opacity and redraws nothing. It rests too while the
    // animation gate says nothing can be seen (locked, dark, a saver, the panel hidden).
    PanelPulseClock {
        id: pulse
        objectName: "panelPulse"
        pulsing: view.model !== null && !view.model.reduceMotion && view.model.decorationsAwake
                 && ((!view.model.expanded && view.model.writing) || view.model.thinking
                     || view.model.statusTool !== "")
    }

    // ---- The panel column ----

    Loader {
        id: body
        active: view.model !== null
        asynchronous: view.buildsColumnInBackground
        sourceComponent: columnComponent
    }

    PanelTooltipOverlay {
        center: view.model ? view.model.tooltips : null
        reduceMotion: view.model ? view.model.reduceMotion : false
    }

    Component {
        id: columnComponent
        Item {
            id: column
            objectName: "panelColumn"
            width: view.model.panelWidth
            height: stack.height
            // The archived popover may hang below a short list: the drawn shape takes it in.
            readonly property real doorReach: chipRow.doorReach > 0 ? chipRow.mapToItem(column, 0, chipRow.doorReach).y : 0
            readonly property bool paintsOutline: GraphicsInfo.api === GraphicsInfo.Software
            opacity: view.model.curtainOpacity
            transform: [
                Translate { y: view.model.curtainOffset },
                Scale {
                    origin.x: column.width / 2
                    origin.y: 0
                    xScale: view.model.scale
                    yScale: view.model.scale
                }
            ]

            Behavior on width {
                NumberAnimation {
                    duration: NotchAnimations.duration(view.animationName)
                    easing: NotchAnimations.easing(view.animationName)
                }
            }
            Behavior on height {
                NumberAnimation {
                    duration: NotchAnimations.duration(view.animationName)
                    easing: NotchAnimations.easing(view.animationName)
                }
            }

            // The outline: black and hugging the top while collapsed, the gradient plate while expanded.
            // The software scene graph draws a shape anew, whole, whenever anything over it moves, so there
            // the outline is a painted image (`ZidizePlate`).
            Shape {
                objectName: "zidizeOutline"
                anchors.fill: parent
                antialiasing: true
                visible: !view.model.gradientFill && !column.paintsOutline
                ShapePath {
                    strokeWidth: -1
                    fillColor: "black"
                    PathSvg {
                        path: ZidizeShapes.outline(0, 0, column.width, column.height, view.model.topExtension,
                                                   view.model.bottomRadius, view.model.minHeight)
                    }
                }
            }
            Shape {
                objectName: "plateOutline"
                anchors.fill: parent
                antialiasing: true
                visible: view.model.gradientFill && !column.paintsOutline
                ShapePath {
                    strokeWidth: -1
                    fillGradient: LinearGradient {
                        x1: 0
                        y1: 0
                        x2: 0
                        y2: column.height
                        GradientStop { position: 0; color: VidavTheme.panelTop }
                        GradientStop { position: 1; color: VidavTheme.panelBottom }
                    }
                    PathSvg {
                        path: ZidizeShapes.outline(0, 0, column.width, column.height, view.model.topExtension,
                                                   view.model.bottomRadius, view.model.minHeight)
                    }
                }
            }

            ZidizePlate {
                x: -topExtension
                width: parent.width + 2 * topExtension
                height: Math.max(parent.height, minHeight)
                visible: column.paintsOutline
                topExtension: view.model.topExtension
                bottomRadius: view.model.bottomRadius
                minHeight: view.model.minHeight
                topColor: view.model.gradientFill ? VidavTheme.panelTop : "black"
                bottomColor: view.model.gradientFill ? VidavTheme.panelBottom : "black"
            }

            Item {
                anchors.fill: parent
                clip: true

                Column {
                    id: stack
                    width: column.width
                    spacing: 0

                    // The top band: the compact row, the idle bar or an empty band.
                    Item {
                        id: band
                        objectName: "topBand"
                        width: parent.width
                        height: view.model.notchHeight

                        CompactRow {
                            anchors.fill: parent
                            visible: view.model.band === "compactRow"
                        }
                        IdleBar {
                            anchors.fill: parent
                            visible: view.model.band === "idleBar"
                        }
                    }

                    // The lower section, only while expanded: the dashed divider and the surface's content.
                    Item {
                        objectName: "divider"
                        visible: view.model.divider
                        width: parent.width
                        height: visible ? 0.5 : 0
                        Shape {
                            x: 12
                            width: parent.width - 24
                            height: 0.5
                            ShapePath {
                                strokeColor: VidavTheme.hairline
                                strokeWidth: 0.5
                                strokeStyle: ShapePath.DashLine
                                // In units of the line's width: 4 on, 3 off.
                                dashPattern: [8, 6]
                                capStyle: ShapePath.FlatCap
                                joinStyle: ShapePath.MiterJoin
                                miterLimit: 10
                                fillColor: "transparent"
                                startX: 0
                                startY: 0.25
                                PathLine { x: column.width - 24; y: 0.25 }
                            }
                        }
                    }

                    // The lower section is laid out at the width the column is growing to, and the column's
                    // clip shows the middle of it: the rows are laid out once as the plate opens, not again at
                    // every frame of the column's width animation.
                    Item {
                        id: plate
                        objectName: "plate"
                        width: view.model.panelWidth
                        x: (parent.width - width) / 2
                        visible: view.model.expanded
                        height: visible ? plateContent.height : 0

                        // Each surface appears with the blur-fade: a prompt card grows from 0.96 of its size, the
                        // list and the completion card come down from above the divider. What comes down is
                        // cut at the divider, never drawn over the header; below, the clip reaches past the
                        // plate, where a popover may hang.
                        Item {
                            objectName: "surfaceClip"
                            width: parent.width
                            height: parent.height + view.height
                            clip: true

                            BlurFade {
                                id: surfaceFade
                                objectName: "surfaceFade"
                                width: parent.width
                                height: plateContent.height
                                reduceMotion: view.model.reduceMotion
                                animationName: view.animationName
                                motion: plateContent.surface === "approvalCard" || plateContent.surface === "questionCard"
                                        ? "scale" : "moveFromTop"

                                Item {
                                    id: plateContent
                                    objectName: "plateContent"
                                    width: parent.width
                                    height: view.model.content === "sessionList" || view.model.content === "completionCard"
                                            ? hooksNotice.height + chipRow.height + sessionList.height + listFoot.height
                                            : promptCardSlot.implicitHeight

                                    PromptCardView {
                                        id: promptCardSlot
                                        objectName: "promptCardSlot"
                                        width: parent.width
                                        cards: view.model.promptCards
                                        visible: view.model.content === "approvalCard" || view.model.content === "questionCard"
                                    }

                                    // Hooks cannot reach this instance while it holds cards: said at the list's head,
                                    // since the idle bar that says it when there are none is not drawn.
                                    Item {
                                        id: hooksNotice
                                        objectName: "hooksNotice"
                                        width: parent.width
                                        visible: sessionList.visible && view.model.hooksNotice !== ""
                                        height: visible ? noticeLines.implicitHeight + 12 + 8 : 0
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: view.model.hooksNotice + ". " + view.model.hooksNoticeDetail
                                        Rectangle {
                                            x: 10
                                            y: 8
                                            width: parent.width - 20
                                            height: noticeLines.implicitHeight + 12
                                            radius: 8
                                            color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.1)
                                            border.width: 1
                                            border.color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.35)
                                            Column {
                                                id: noticeLines
                                                x: 10
                                                y: 6
                                                width: parent.width - 20
                                                spacing: 2
                                                Text {
                                                    objectName: "hooksNoticeTitle"
                                                    width: parent.width
                                                    text: "! " + view.model.hooksNotice
                                                    textFormat: Text.PlainText
                                                    font.family: "monospace"
                                                    font.pixelSize: 11
                                                    font.bold: true
                                                    color: VidavTheme.needsYou
                                                    Accessible.ignored: true
                                                }
                                                Text {
                                                    objectName: "hooksNoticeDetail"
                                                    width: parent.width
                                                    text: view.model.hooksNoticeDetail
                                                    textFormat: Text.PlainText
                                                    wrapMode: Text.Wrap
                                                    font.pixelSize: 10
                                                    color: Qt.rgba(1, 1, 1, 0.72)
                                                    Accessible.ignored: true
                                                }
                                            }
                                        }
                                    }

                                    ChipRow {
                                        id: chipRow
                                        y: hooksNotice.height
                                        width: parent.width
                                        model: view.model.chipRow
                                        tooltips: view.model.tooltips
                                        reduceMotion: view.model.reduceMotion
                                    }
                                    // Out of sight the list keeps its rows and their cards, but not in the window: the
                                    // software scene graph walks every node of the window at every frame, hidden ones
                                    // too, so rows kept under the collapsed bar would cost each of its frames. Held
                                    // here instead, at the plate's width, their items stay as they were laid out and
                                    // only their nodes are made again as the list comes back.
                                    readonly property bool listShown: view.model.expanded
                                                                      && (view.model.content === "sessionList" || view.model.content === "completionCard")
                                    readonly property Item keptList: Item {
                                        objectName: "keptList"
                                        visible: false
                                    }
                                    SessionListView {
                                        id: sessionList
                                        parent: plateContent.listShown ? plateContent : plateContent.keptList
                                        y: chipRow.y + chipRow.height
                                        width: plateContent.width
                                        panel: view.model
                                        maxHeight: view.height - view.model.notchHeight - hooksNotice.height - chipRow.height - listFoot.height
                                        visible: view.model.content === "sessionList" || view.model.content === "completionCard"
                                        // Put back, it comes last among the plate's items: drawn in their order all the
                                        // same, after the chip row and before the foot.
                                        z: 1
                                    }

                                    // Under the sections, each while it has something to say: the archive's undo strip,
                                    // the usage-bridge offer and the account meters' rows.
                                    Column {
                                        id: listFoot
                                        objectName: "listFoot"
                                        z: 2
                                        y: sessionList.y + sessionList.height
                                        width: parent.width
                                        visible: sessionList.visible
                                        height: visible ? implicitHeight : 0
                                        // Clear of the plate's rounded bottom corners.
                                        bottomPadding: undoStrip.visible || offerRow.visible || meterRows.visible ? 6 : 0

                                        ArchiveUndoNotice {
                                            id: undoStrip
                                            objectName: "archiveUndoStrip"
                                            visible: view.model.undoStrip
                                            height: visible ? implicitHeight : 0
                                            onUndo: view.model.listActions.undoArchive()
                                        }
                                        UsageBridgeOfferRow {
                                            id: offerRow
                                            visible: view.model.usageOffer
                                            width: parent.width
                                            height: visible ? implicitHeight : 0
                                            tooltips: view.model.tooltips
                                            onTurnOn: view.model.listActions.answerUsageOffer(true)
                                            onDeclined: view.model.listActions.answerUsageOffer(false)
                                        }
                                        AccountMeterRows {
                                            id: meterRows
                                            width: parent.width
                                            rows: view.model.meterRows
                                            tooltips: view.model.tooltips
                                        }
                                    }

                                    // The blur-fade runs as a surface appears: the plate opening, or another surface
                                    // taking its place. Judged on the surface alone, so a change inside it (a card's
                                    // banner going) fades nothing, and a view made with the plate already open does not
                                    // fade it in at its first change.
                                    readonly property string surface: view.model.expanded ? view.model.content : ""
                                    // Another session's card of the same kind is another surface too.
                                    readonly property string surfaceKey: surface === "" ? "" : surface + "/" + view.model.contentSessionId
                                    onSurfaceKeyChanged: if (surfaceKey !== "") surfaceFade.appear()
                                    // What the surface says may change as it comes in (a card's name set as it
                                    // opens): its picture follows.
                                    Connections {
                                        target: view.model
                                        function onChanged() { surfaceFade.refresh() }
                                    }
                                    Connections {
                                        target: view.model.promptCards
                                        function onCardChanged() { surfaceFade.refresh() }
                                    }
                                }
                            }
                        }
                    }
                }

                // A surface that goes plays its way out over whatever comes in its place, cut as the plate is:
                // below the divider and inside the column as it closes.
                Item {
                    id: surfaceArea
                    objectName: "surfaceArea"
                    y: plate.y
                    width: parent.width
                    height: Math.max(0, parent.height - y)
                    clip: true

                    LeavingSurface {
                        id: leavingSurface
                        objectName: "leavingSurface"
                        x: (parent.width - width) / 2
                        reduceMotion: view.model.reduceMotion
                        animationName: view.model.reduceMotion ? "crossfade" : "close"
                    }
                    Connections {
                        target: view.model
                        function onSurfaceLeaving() {
                            leavingSurface.leave(surfaceArea, surfaceFade.motion, surfaceFade.progress)
                        }
                    }
                }
            }

            // The needs-you glow under the collapsed zidize.
            Item {
                id: glow
                objectName: "needsYouGlow"
                visible: view.model.glow
                anchors.top: parent.bottom
                anchors.topMargin: -2.5
                x: 10
                width: parent.width - 20
                height: 2.5
                enabled: false

                // Loaded when the glow first shows and kept from then on.
                Loader {
                    anchors.fill: parent
                    active: glow.visible || status === Loader.Ready
                    source: "NeedsYouGlow.qml"
                }
            }

            HoverHandler {
                id: hover
                onPointChanged: {
                    if (hovered)
                        view.model.hoverMoved(point.position.y)
                }
                onHoveredChanged: {
                    if (hovered)
                        view.model.hoverMoved(point.position.y)
                    else
                        view.model.hoverEnded()
                }
            }
        }
    }

    // ---- The pieces ----

    /// A site that reports the pointer to the tooltip centre with its frame in the view.
    component TooltipSite: HoverHandler {
        id: site
        property string siteName
        property string tip
        onHoveredChanged: {
            const item = site.parent
            const origin = item.mapToItem(view, 0, 0)
            view.model.tooltips.hover(siteName, tip, Qt.rect(origin.x, origin.y, item.width, item.height),
                                      hovered)
        }
    }

    /// A round white icon button: a symbol on a faint disc, brighter and a little larger while hovered.
    component IconButton: Item {
        id: button
        property string icon
        property string tooltip
        property int buttonIndex: -1
        readonly property bool hovering: buttonHover.hovered
        width: 22
        height: 22
        scale: hovering && !view.model.reduceMotion ? 1.1 : 1.0
        Accessible.role: Accessible.Button
        Accessible.name: tooltip
        Behavior on scale {
            NumberAnimation {
                duration: NotchAnimations.duration("micro")
                easing: NotchAnimations.easing("micro")
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(1, 1, 1, button.hovering ? 0.2 : 0.08)
        }
        Image {
            anchors.centerIn: parent
            width: 12
            height: 12
            sourceSize: Qt.size(24, 24)
            source: "qrc:/symbols/" + button.icon + ".svg"
            cache: false
            opacity: button.hovering ? 1.0 : 0.85
        }
        HoverHandler { id: buttonHover }
        TooltipSite { siteName: "button-" + button.icon; tip: button.tooltip }
        TapHandler { onTapped: view.model.pressButton(button.buttonIndex) }
    }

    component Buttons: Row {
        spacing: 4
        Repeater {
            model: view.model.buttons
            delegate: IconButton {
                required property var modelData
                required property int index
                icon: modelData.icon
                tooltip: modelData.tooltip
                buttonIndex: index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
        }
    }

    /// The compact row: left wing, middle, right wing; while expanded, the header with the echo and buttons.
    component CompactRow: Item {
        id: row

        Row {
            id: leftWing
            objectName: "leftWing"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            MascotView {
                objectName: "wingMascot"
                visible: !view.model.expanded
                size: view.model.mascotSize
                source: view.model.mascotSource
                status: view.model.wingMascot.status || "idle"
                overlay: view.model.wingMascot.overlay || "none"
                sessionKey: view.model.wingMascot.sessionKey || ""
                projectKey: view.model.wingMascot.projectKey || ""
                paneKey: view.model.wingMascot.paneKey || ""
                caster: view.model.mascotCaster
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                id: caret
                objectName: "writingCaret"
                visible: !view.model.expanded && view.model.writing
                width: 3
                height: 15
                radius: 1.5
                color: VidavTheme.caretInk
                anchors.verticalCenter: parent.verticalCenter
                opacity: view.model.reduceMotion ? 0.7 : caret.visible ? pulse.caretOpacity : 0.95
            }
            Text {
                objectName: "needsYouText"
                visible: !view.model.expanded && text !== ""
                text: view.model.needsYouText
                textFormat: Text.PlainText
                color: VidavTheme.needsYou
                font.pixelSize: 10
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
                TooltipSite { siteName: "pill"; tip: view.model.needsYouText }
            }
            UsageEcho {
                visible: view.model.expanded && view.model.echoShown
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        ToolStatus {
            visible: view.model.middle === "toolStatus"
            anchors.left: leftWing.right
            anchors.right: rightWing.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }

        Row {
            id: rightWing
            objectName: "rightWing"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Image {
                objectName: "quietHoursMoon"
                visible: !view.model.expanded && view.model.quietHours
                width: 9
                height: 9
                sourceSize: Qt.size(18, 18)
                source: "qrc:/symbols/moon.fill.svg"
                opacity: 0.35
                anchors.verticalCenter: parent.verticalCenter
                TooltipSite { siteName: "quiet-hours"; tip: view.model.quietHoursText }
            }
            Rectangle {
                objectName: "glanceDot"
                visible: !view.model.expanded && view.model.glanceCompletion
                width: 7
                height: 7
                radius: 3.5
                color: VidavTheme.celebrate
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "sessionCount"
                visible: !view.model.expanded
                text: view.model.countText
                textFormat: Text.PlainText
                color: view.model.countSecondary ? VidavTheme.textSecondary : Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: view.model.showToolStatus ? 12 : 13
                font.weight: view.model.showToolStatus ? Font.DemiBold : Font.Bold
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: view.model.countAccessibleName
            }
            FocusSwitch {
                objectName: "focusSwitch"
                visible: view.model.expanded
                on: view.model.focusLens
                reduceMotion: view.model.reduceMotion
                onToggled: view.model.toggleFocusLens()
                anchors.verticalCenter: parent.verticalCenter
                TooltipSite { siteName: "focus-switch"; tip: (L10n.revision, L10n.text("focus_switch_tip")) }
            }
            Buttons {
                visible: view.model.expanded
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    /// The middle of the compact row on a screen without a notch: the session, its tool and what it works on.
    component ToolStatus: Item {
        id: toolStatus
        clip: true
        Row {
            objectName: "toolStatus"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Text {
                visible: text !== ""
                text: view.model.statusName
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            TypingIndicator {
                objectName: "toolTypingIndicator"
                label: view.model.statusTool !== "" ? view.model.statusTool : undefined
                color: VidavTheme.toolAccent(view.model.statusToolFull)
                time: pulse.seconds
                still: !pulse.ticking
                anchors.verticalCenter: parent.verticalCenter
                TooltipSite { siteName: "tool"; tip: view.model.statusToolFull }
            }
            // A new description blurs the old one out and itself in.
            MorphText {
                objectName: "toolDescription"
                visible: view.model.statusTool !== "" && text !== ""
                // What is left of the middle once the name and the tool are set.
                width: Math.max(0, Math.min(implicitWidth, toolStatus.width - x - 12))
                anchors.verticalCenter: parent.verticalCenter
                // One line: a description's later lines follow its first after a space.
                text: view.model.statusDescription.replace(/\s*\n\s*/g, " ")
                color: Qt.rgba(1, 1, 1, 0.7)
                font: Qt.font({ pixelSize: 11, weight: Font.Medium })
                lineLimit: 1
                elide: Text.ElideRight
                reduceMotion: view.model.reduceMotion
            }
            TypingIndicator {
                objectName: "thinkingTypingIndicator"
                label: view.model.thinking ? view.model.thinkingText : undefined
                time: pulse.seconds
                still: !pulse.ticking
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    /// The idle bar: the zidize's own creature and, while hovered, why nothing shows and the buttons.
    component IdleBar: Item {
        MascotView {
            objectName: "idleMascot"
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            size: view.model.mascotSize
            opacity: view.model.idleMascotOpacity
        }
        Row {
            objectName: "idleReasonAndButtons"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            visible: view.model.idleHovered
            Text {
                objectName: "idleReason"
                text: view.model.idleReason
                textFormat: Text.PlainText
                color: VidavTheme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: view.model.idleReasonTooltip
                TooltipSite { siteName: "idle-reason"; tip: view.model.idleReasonTooltip }
            }
            Buttons {
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    /// The header's usage echo: the mark, then the two windows' labels and figures, upper case.
    component UsageEcho: Row {
        id: echoRow
        objectName: "usageEcho"
        spacing: 4
        readonly property var echo: view.model.echo
        readonly property real base: echo.markAndLabelOpacity === undefined ? 1 : echo.markAndLabelOpacity
        Accessible.name: echo.spoken || ""
        TooltipSite { siteName: "usage-echo"; tip: echoRow.echo.tooltip || "" }
        MeterProviderMark {
            size: 12
            provider: echoRow.echo.provider || "claude"
            opacity: echoRow.base
            anchors.verticalCenter: parent.verticalCenter
        }
        EchoText {
            text: (echoRow.echo.fiveHourLabel || "").toUpperCase()
            opacity: echoRow.base
        }
        EchoDigits {
            text: echoRow.echo.fiveHourText || ""
            ink: echoRow.echo.fiveHourColor || VidavTheme.textTertiary
            opacity: echoRow.echo.fiveHourOpacity === undefined ? 1 : echoRow.echo.fiveHourOpacity
        }
        EchoText {
            text: "\u00b7"
            color: VidavTheme.restStroke
        }
        EchoText {
            text: (echoRow.echo.sevenDayLabel || "").toUpperCase()
            opacity: echoRow.base
        }
        EchoDigits {
            text: echoRow.echo.sevenDayText || ""
            ink: echoRow.echo.sevenDayColor || VidavTheme.textTertiary
            opacity: echoRow.echo.sevenDayOpacity === undefined ? 1 : echoRow.echo.sevenDayOpacity
        }
    }

    component EchoText: Text {
        textFormat: Text.PlainText
        color: VidavTheme.textTertiary
        font: VidavTheme.font("chip")
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }

    /// Figures whose digits each sit in a cell as wide as the widest digit, so that they do not jitter as
    /// they change (the font's tabular figures cannot be switched on here).
    component EchoDigits: Row {
        id: digits
        property string text
        property color ink
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        FontMetrics {
            id: digitMetrics
            font: VidavTheme.font("chip")
        }
        readonly property real cell: {
            let most = 0
            for (let d = 0; d <= 9; ++d)
                most = Math.max(most, digitMetrics.advanceWidth(String(d)))
            return Math.ceil(most)
        }
        Repeater {
            model: digits.text.length
            delegate: Text {
                required property int index
                readonly property string glyph: digits.text.charAt(index)
                readonly property bool isDigit: glyph >= "0" && glyph <= "9"
                width: isDigit ? digits.cell : implicitWidth
                horizontalAlignment: Text.AlignHCenter
                text: glyph
                textFormat: Text.PlainText
                color: digits.ink
                font: VidavTheme.font("chip")
            }
        }
    }
}
