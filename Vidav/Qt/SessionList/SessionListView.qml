// The open panel's session list: one list view over the rows the list's controller publishes (group heads,
// cards, collapse rows, the focus residue line and the expand link), so only rows in view have delegates and
// a card's delegate, keyed by its session, moves with it when the groups reorder. What each row says and
// offers comes with the row; the rows only draw it and hand clicks to the list's actions.
import QtQuick
import Vidav

ListView {
    id: list

    /// The panel's view model (`PanelViewModel`).
    required property QtObject panel
    /// The tallest the list may be, whatever its budget says.
    property real maxHeight: 0

    /// The group header under the pointer; one at a time.
    property string hoveredGroup: ""

    // A cooling card's layer effect, made the first time a card cools on a scene graph with shaders and kept.
    // It is named by its file's address: a type named in this file would be loaded with it, and with it Qt's
    // effects module, its plugin and its shader compiler, as the panel starts, though the software scene
    // graph never draws it.
    readonly property var madeLayers: ({})
    function coolingLayer() {
        if (!madeLayers.cooling)
            madeLayers.cooling = Qt.createComponent(Qt.resolvedUrl("CoolingCardLayer.qml"),
                                                    Component.PreferSynchronous, list)
        return madeLayers.cooling
    }

    objectName: "sessionList"
    topMargin: 4
    bottomMargin: 14
    spacing: 6
    model: panel.listRows
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: height < topMargin + bottomMargin + contentHeight
    /// The room the list may take: its budget, within the panel's room.
    readonly property real room: Math.max(topMargin + bottomMargin + 60,
                                          Math.min(maxHeight, topMargin + bottomMargin + panel.listHeight))
    // As tall as its rows, up to its room. The height is set here and not bound: the list's content height
    // is an estimate from the rows it has made, and a new height can change it within its own write (a list
    // scrolled past its new end is put back at once, and the rows it then makes give another estimate). The
    // change seen during the write is fitted right after it, in the same turn, so the foot under the list
    // moves with it.
    function fitHeight() {
        if (fit.running) {
            fit.again = true
            return
        }
        fit.running = true
        // Estimates settle in a pass or two; one still moving after a few is fitted at the next turn.
        for (let pass = 0; pass < 4; ++pass) {
            fit.again = false
            height = Math.min(topMargin + bottomMargin + Math.max(0, contentHeight), room)
            if (!fit.again)
                break
        }
        fit.running = false
        if (fit.again)
            Qt.callLater(list.fitHeight)
    }
    QtObject {
        id: fit
        property bool running: false
        property bool again: false
    }
    onRoomChanged: fitHeight()
    // Kept out of the window while the panel is closed, the list gets no frame to lay it out: rows that come
    // then (cards made ahead of the open) are laid out here, so their delegates are made before it opens.
    Connections {
        target: list.model
        enabled: !list.window
        function onRowsInserted() {
            Qt.callLater(list.forceLayout)
        }
        function onModelReset() {
            Qt.callLater(list.forceLayout)
        }
    }
    // Rows that change place move at once; their delegates, and what a card shows open, stay.
    reuseItems: false
    // Rows are made for what is in view and a row or two beyond each edge, so a flick or a drag's
    // auto-scroll finds the next ones ready. The drag places the rows not made by the rows' order.
    cacheBuffer: 200
    /// The dragged row, drawn under the pointer however far the drag's auto-scroll took the list from its
    /// place: the list draws only rows whose place is in view, so it widens that view to the row's place,
    /// over rows it keeps made for the drag anyway.
    property Item liftedRow: null
    displayMarginBeginning: liftedRow ? Math.max(0, contentY - liftedRow.y) : 0
    displayMarginEnd: liftedRow ? Math.max(0, liftedRow.y + liftedRow.height - contentY - height) : 0

    /// The list's drags (`SessionListDrag`); the rows made report their frames in the content's coordinates.
    readonly property QtObject drag: panel.listDrag
    function reportFrames() {
        if (!drag)
            return
        const rows = []
        const children = contentItem.children
        for (let index = 0; index < children.length; ++index) {
            const child = children[index]
            // Only the rows' delegates, and not one whose row left the model.
            if (child.key !== undefined && child.index >= 0)
                rows.push({key: child.key, x: child.x, y: child.y, width: child.width, height: child.height})
        }
        drag.reportFrames(rows, spacing)
    }
    function framesMoved() { Qt.callLater(list.reportFrames) }
    onContentHeightChanged: {
        fitHeight()
        framesMoved()
    }
    onWidthChanged: framesMoved()
    Component.onCompleted: {
        fitHeight()
        if (drag)
            drag.setScrollView(list)
    }
    // Closed, the list keeps its rows and their cards out of sight; it opens again at its top, as a list made
    // afresh would, also over rows that came above the ones it kept meanwhile (which the view would otherwise
    // keep in place, far down a list it then lays out from there).
    function toTop() {
        positionViewAtBeginning()
        contentY = originY - topMargin
    }
    onVisibleChanged: toTop()
    /// A press on a card or head became a drag: its start and its place now, in content coordinates.
    function contentPoint(scenePoint) { return contentItem.mapFromItem(null, scenePoint.x, scenePoint.y) }

    // Where the drop would land: a dot in the group's colour and a line across.
    Item {
        objectName: "dropLine"
        parent: list.contentItem
        z: 10
        visible: list.drag ? list.drag.lineShown : false
        x: list.drag ? list.drag.lineInset : 0
        width: list.width - 2 * x
        height: 4
        y: list.drag ? list.drag.lineY - 1 : 0
        Accessible.ignored: true
        Behavior on y {
            enabled: !list.panel.reduceMotion
            NumberAnimation { duration: 80; easing.type: Easing.OutQuad }
        }
        Rectangle {
            id: dropDot
            width: 4
            height: 4
            radius: 1
            color: list.drag ? list.drag.lineHue : "transparent"
        }
        Rectangle {
            x: 8
            width: parent.width - x
            height: 2
            anchors.verticalCenter: parent.verticalCenter
            color: VidavTheme.textSecondary
        }
    }
    // Why a drop is refused or redirected.
    DragCaption {
        objectName: "dragCaption"
        parent: list.contentItem
        z: 11
        x: 12
        width: list.width - 24
        y: list.drag ? list.drag.captionY : 0
        visible: text !== ""
        text: list.drag ? list.drag.captionText : ""
    }

    delegate: Item {
        id: row
        required property string key
        required property string kind
        required property string label
        required property string sectionKind
        required property string sessionId
        required property bool folded
        required property string appGroup
        required property int count
        required property int withheld
        required property bool expanded
        required property int residueGroups
        required property int residueCards
        required property bool nothingLeft
        required property string title
        required property string accessibleName
        required property string summary
        required property var dots
        required property bool parked
        required property bool isUserPinned
        required property var archivableIds
        required property string appMark
        required property string appWord
        required property string text
        required property var actions
        required property real saturation
        required property real cardOpacity
        required property bool takesClicks
        required property bool zoneLast
        required property bool releasing
        required property bool boxed
        required property string sentence
        required property bool filtering
        required property int index

        readonly property bool inZone: row.sectionKind === "needsYou"

        objectName: kind === "card" ? "sessionRow" : kind + "Row"
        width: ListView.view ? ListView.view.width : 0
        height: body.item ? body.item.height : 0
        onYChanged: list.framesMoved()
        onHeightChanged: list.framesMoved()
        // A row made as the list scrolls is one more the drag knows where it is.
        Component.onCompleted: list.framesMoved()

        // The dragged card or head follows the pointer above its neighbours.
        readonly property bool lifted: list.drag !== null && !inZone
            && ((kind === "card" && list.drag.cardId === sessionId)
                || (kind === "head" && list.drag.groupLabel === label))
        z: lifted ? 1 : 0
        opacity: lifted ? 0.92 : 1
        transform: Translate { y: row.lifted ? list.drag.lift : 0 }
        // Its drag handler holds the pointer: the list keeps the row made however far it scrolls away.
        ListView.delayRemove: lifted
        onLiftedChanged: {
            if (lifted)
                list.liftedRow = row
            else if (list.liftedRow === row)
                list.liftedRow = null
        }
        Component.onDestruction: if (list.liftedRow === row) list.liftedRow = null

        // A press that travels 6 points becomes a drag of the card or head (the handlers below); the drag
        // model decides whether it may start from there.
        readonly property bool draggable: list.drag !== null && !inZone && (kind === "card" || kind === "head")
        function dragReport(handler) {
            const at = list.contentPoint(handler.centroid.scenePosition)
            if (kind === "card")
                list.drag.cardMoved(sessionId, handler.start.x, handler.start.y, at.x, at.y)
            else
                list.drag.groupMoved(label, handler.start.x, handler.start.y, at.x, at.y)
        }
        function dragActiveChanged(handler) {
            if (handler.active) {
                handler.start = list.contentPoint(handler.centroid.scenePressPosition)
                dragReport(handler)
            } else if (kind === "card") {
                list.drag.cardReleased(sessionId)
            } else {
                list.drag.groupReleased(label)
            }
        }

        // A row kept made beyond the list's edges leaves the scene until it comes into view: the software
        // scene graph walks every node the window holds at each frame, however far out of view, and the
        // rows' resting mascots draw a frame every tick. The dragged row stays, drawn under the pointer.
        readonly property bool inView: y + height > list.contentY && y < list.contentY + list.height

        Loader {
            id: body
            objectName: "rowBody"
            width: parent.width
            visible: row.inView || row.lifted
            sourceComponent: row.kind === "card" ? (row.inZone ? zoneCardRow : cardRow)
                           : row.kind === "head" ? (row.inZone ? zoneHeadRow : headRow)
                           : row.kind === "collapse" ? collapseRow
                           : row.kind === "residue" ? residueRow
                           : row.kind === "notice" ? noticeRow
                           : expandRow
        }


        // The needs-you zone is one raised amber plate drawn across its rows: the head opens it with the lamp
        // and "NEEDS YOU · n", each card row carries its stretch of the plate (and covers the list's spacing
        // above it), and the last card closes it. From four cards on the head draws the whole plate, its cards
        // scrolling in a box of at most 228 pt. A held empty plate is the head alone; when it is released it
        // folds to nothing while it fades.
        Component {
            id: zonePlate
            Item {
                id: plateClip
                property bool opens: false
                property bool closes: false
                // Each stretch shows its part of the plate's shadow: the sides, and under the closing one the
                // bottom, which reaches into the zone's outer padding.
                Item {
                    width: parent.width
                    height: parent.height + (plateClip.closes ? 12 : 0)
                    clip: true
                    RoundedGlow {
                        objectName: "zonePlateShadow"
                        x: plate.x
                        y: plate.y + 3
                        width: plate.width
                        height: plate.height
                        glowRadius: 8
                        spread: 0
                        cornerRadius: plate.radius + glowRadius
                        color: Qt.rgba(0, 0, 0, 0.5)
                    }
                    Rectangle {
                        id: plate
                        objectName: "zonePlate"
                        x: 8
                        y: plateClip.opens ? 0 : -20
                        width: parent.width - 16
                        height: plateClip.height + (plateClip.opens ? 0 : 20) + (plateClip.closes ? 0 : 20)
                        radius: 14
                        color: VidavTheme.plateFill
                        border.width: 1
                        border.color: VidavTheme.plateEdge
                        // The needs-you chip's flash.
                        Rectangle {
                            objectName: "zonePulse"
                            anchors.fill: parent
                            radius: parent.radius
                            color: VidavTheme.needsYou
                            opacity: list.panel.chipRow.zonePulse ? 0.16 : 0
                            visible: opacity > 0
                            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                        }
                    }
                }
            }
        }

        Component {
            id: zoneHeadRow
            Item {
                id: zoneHead
                objectName: "needsYouZone"
                readonly property real headerHeight: 9 + Math.max(zoneTitle.implicitHeight, 9) + 4
                readonly property bool closes: row.count < 1 || row.boxed
                readonly property real naturalHeight: headerHeight
                                                      + (row.boxed ? 4 + zoneBox.height + 4 : 0)
                                                      + (closes ? 8 + 6 : 0)
                width: row.width
                height: row.releasing ? 0 : naturalHeight
                opacity: row.releasing ? 0 : 1
                clip: row.releasing
                Behavior on height {
                    enabled: !list.panel.reduceMotion
                    NumberAnimation { duration: 220; easing.type: Easing.InCubic }
                }
                Behavior on opacity {
                    enabled: !list.panel.reduceMotion
                    NumberAnimation { duration: 220; easing.type: Easing.InCubic }
                }

                Loader {
                    width: parent.width
                    height: parent.height - (zoneHead.closes ? 6 : 0)
                    sourceComponent: zonePlate
                    onLoaded: { item.opens = true; item.closes = Qt.binding(() => zoneHead.closes) }
                }
                // The glow along the plate's top edge.
                Rectangle {
                    x: 8 + 14
                    width: Math.max(0, zoneHead.width - 16 - 28)
                    height: 2.5
                    radius: 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 0.3; color: VidavTheme.needsYou }
                        GradientStop { position: 0.7; color: VidavTheme.needsYou }
                        GradientStop { position: 1; color: "transparent" }
                    }
                    Accessible.ignored: true
                }
                Row {
                    x: 8 + 12
                    y: 9
                    spacing: 8
                    // The lamp: a warm capsule with an amber glow.
                    Item {
                        width: 26
                        height: 9
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.ignored: true
                        RoundedGlow {
                            anchors.fill: lamp
                            glowRadius: 5
                            spread: 0.1
                            cornerRadius: 4.5 + glowRadius
                            color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.85)
                        }
                        Rectangle {
                            id: lamp
                            objectName: "zoneLamp"
                            anchors.fill: parent
                            radius: 4.5
                            color: VidavTheme.needsYou
                        }
                        // Beside the capsule it takes its shape from, not inside it: a child would be drawn
                        // into the very texture it samples.
                        // With shaders only (Qt's effects draw nothing on the software scene graph, yet
                        // build their shaders as they are made).
                        Loader {
                            anchors.fill: lamp
                            active: GraphicsInfo.api !== GraphicsInfo.Software
                                && GraphicsInfo.api !== GraphicsInfo.Unknown
                            source: "ZoneLampShine.qml"
                            onLoaded: item.lamp = lamp
                        }
                    }
                    Row {
                        id: zoneTitle
                        objectName: "groupHeader"
                        spacing: 5
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.role: Accessible.Heading
                        Accessible.name: row.accessibleName
                        property string spokenName: row.accessibleName
                        property string spokenValue: ""
                        property var headActions: row.actions
                        function performAction(name) { list.panel.listActions.perform(row.label, name) }
                        Text {
                            objectName: "groupTitle"
                            text: row.title
                            textFormat: Text.PlainText
                            color: VidavTheme.needsYou
                            font: VidavTheme.font("plateHeader")
                            Component.onCompleted: font.letterSpacing = 1.32
                            Accessible.ignored: true
                        }
                        Text {
                            visible: row.count >= 1
                            text: "\u00b7"
                            textFormat: Text.PlainText
                            color: Qt.rgba(VidavTheme.needsYou.r, VidavTheme.needsYou.g, VidavTheme.needsYou.b, 0.55)
                            font: VidavTheme.font("plateHeader")
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "groupCount"
                            visible: row.count >= 1
                            text: row.count
                            textFormat: Text.PlainText
                            color: VidavTheme.needsYou
                            font: VidavTheme.font("plateHeader")
                            Accessible.ignored: true
                        }
                    }
                }

                // Four cards or more scroll inside the plate.
                ListView {
                    id: zoneBox
                    objectName: "zoneScrollBox"
                    visible: row.boxed
                    x: 8
                    y: zoneHead.headerHeight + 4
                    width: zoneHead.width - 16
                    height: row.boxed ? Math.min(contentHeight, 228) : 0
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    reuseItems: false
                    model: row.boxed ? list.panel.zoneRows : null
                    delegate: Item {
                        id: boxed
                        required property string sessionId
                        required property real saturation
                        required property real cardOpacity
                        required property bool takesClicks
                        required property int index
                        objectName: "zoneCardRow"
                        width: ListView.view ? ListView.view.width : 0
                        height: boxedCard.height + (index >= 1 ? 11 : 0)
                        Rectangle {
                            objectName: "zoneDivider"
                            visible: boxed.index >= 1
                            x: 12
                            y: 5
                            width: Math.max(0, parent.width - 24)
                            height: 1
                            color: Qt.rgba(1, 1, 1, 0.07)
                            Accessible.ignored: true
                        }
                        ZoneCard {
                            id: boxedCard
                            y: boxed.index >= 1 ? 11 : 0
                            width: parent.width
                            sessionId: boxed.sessionId
                            saturation: boxed.saturation
                            cardOpacity: boxed.cardOpacity
                            takesClicks: boxed.takesClicks
                        }
                    }
                }
            }
        }

        // A card on the plate.
        Component {
            id: zoneCardRow
            Item {
                objectName: "zoneCardRow"
                width: row.width
                height: zoneCard.height + (row.zoneLast ? 8 + 6 : 0)
                // It reaches up over the list's spacing, so the plate runs on unbroken.
                Loader {
                    y: -list.spacing
                    width: parent.width
                    height: parent.height + list.spacing - (row.zoneLast ? 6 : 0)
                    sourceComponent: zonePlate
                    onLoaded: item.closes = Qt.binding(() => row.zoneLast)
                }
                Rectangle {
                    objectName: "zoneDivider"
                    visible: row.index >= 2
                    x: 8 + 12
                    y: -list.spacing / 2 - 0.5
                    width: Math.max(0, parent.width - 16 - 24)
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.07)
                    Accessible.ignored: true
                }
                ZoneCard {
                    id: zoneCard
                    x: 8
                    width: row.width - 16
                    sessionId: row.sessionId
                    saturation: row.saturation
                    cardOpacity: row.cardOpacity
                    takesClicks: row.takesClicks
                }
            }
        }
        Component {
            id: cardRow
            SessionCard {
                width: row.width
                model: list.panel.card(row.sessionId)
                wells: list.panel.wells
                mascotCaster: list.panel.mascotCaster
                tooltips: list.panel.tooltips
                reduceMotion: list.panel.reduceMotion
                groupDragActive: list.drag ? list.drag.active : false
                cardDropLatchRaised: list.drag ? list.drag.latchRaised : false
                listMoves: () => list.drag.cardMoves(row.sessionId)
                onListActionRequested: name => list.drag.moveCard(row.sessionId, name === "card_move_up" ? -1 : 1)
                // The row's own press: its controls take theirs first, so no drag starts on them.
                DragHandler {
                    target: null
                    dragThreshold: 6
                    // Once dragging, the list's flicking may not take the pointer away.
                    grabPermissions: PointerHandler.CanTakeOverFromItems
                                     | PointerHandler.CanTakeOverFromHandlersOfDifferentType
                    enabled: row.draggable
                    property point start
                    onActiveChanged: row.dragActiveChanged(this)
                    onCentroidChanged: if (active) row.dragReport(this)
                }
            }
        }

        // An open group's header: mark or hue square, title in capitals, app word, count, a hairline to the
        // right edge, and for workspace and trailing groups the archive and pin buttons. A folded group is
        // one strip instead. Either folds or unfolds on a click and carries the group's right-click menu.
        Component {
            id: headRow
            Item {
                id: head
                objectName: row.folded ? "groupStripRow" : "groupHeaderRow"
                readonly property bool needsYou: row.sectionKind === "needsYou"
                readonly property bool withButtons: row.sectionKind === "workspace" || row.sectionKind === "trailing"
                readonly property bool hovered: list.hoveredGroup === row.label
                width: row.width
                height: row.folded ? strip.height + 8 : 16 + Math.max(labelRow.height, 16) + 7

                HoverHandler {
                    onHoveredChanged: {
                        if (hovered)
                            list.hoveredGroup = row.label
                        else if (list.hoveredGroup === row.label)
                            list.hoveredGroup = ""
                    }
                }

                // The open header. A tap handler, so the head's drag sees the same press.
                Item {
                    objectName: "groupHeaderClick"
                    visible: !row.folded
                    anchors.fill: parent
                    TapHandler { onTapped: list.panel.listActions.toggleCollapsed(row.label) }
                }
                Row {
                    id: labelRow
                    objectName: "groupHeader"
                    visible: !row.folded
                    x: 12
                    y: 16
                    spacing: 9
                    // Answered by the group head's own interface, which names its actions.
                    Accessible.role: Accessible.Heading
                    Accessible.name: spokenName
                    property string spokenName: row.accessibleName
                    property string spokenValue: head.needsYou ? ""
                        : (L10n.revision, L10n.text(row.folded ? "fold_state_collapsed" : "fold_state_expanded"))
                    property var headActions: row.actions
                    function performAction(name) { list.panel.listActions.perform(row.label, name) }

                    AppGroupMark {
                        visible: row.appMark !== ""
                        mark: row.appMark
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        objectName: "groupHue"
                        visible: row.appMark === "" && head.withButtons
                        width: 7
                        height: 7
                        radius: 2
                        color: VidavTheme.workspaceHue(row.label)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "groupTitle"
                        text: row.title.toUpperCase()
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        width: Math.min(implicitWidth, head.width * 0.6)
                        color: head.needsYou ? VidavTheme.needsYou : VidavTheme.textTertiary
                        font: VidavTheme.font("groupHeader")
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    AppGroupWord {
                        visible: row.appWord !== ""
                        word: row.appWord
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "groupCount"
                        text: row.count
                        textFormat: Text.PlainText
                        color: VidavTheme.textTertiary
                        font: VidavTheme.font("caption")
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Rectangle {
                    objectName: "groupHairline"
                    visible: !row.folded
                    x: labelRow.x + labelRow.width + 9
                    width: Math.max(0, buttons.x - x - 9)
                    height: 1
                    anchors.verticalCenter: labelRow.verticalCenter
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: VidavTheme.cardEdge }
                        GradientStop { position: 1; color: "transparent" }
                    }
                    Accessible.ignored: true
                }
                Row {
                    id: buttons
                    visible: !row.folded && head.withButtons
                    x: head.width - 12 - width
                    spacing: 6
                    anchors.verticalCenter: labelRow.verticalCenter
                    ArchiveGroupButton {
                        objectName: "archiveGroupButton"
                        isHovering: head.hovered
                        ids: row.archivableIds
                        onArchiveRequested: list.panel.listActions.archiveGroup(row.label)
                    }
                    PinButton {
                        objectName: "groupPinButton"
                        isPinned: row.isUserPinned
                        isHovering: head.hovered
                        onActivated: list.panel.listActions.togglePin(row.label)
                    }
                }

                // The folded strip.
                Rectangle {
                    id: strip
                    objectName: "collapsedStrip"
                    visible: row.folded
                    x: 2
                    y: 4
                    width: head.width - 4
                    height: stripRow.height + 18
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.025)
                    border.width: 1
                    border.color: VidavTheme.cardEdge
                    Accessible.role: Accessible.Button
                    Accessible.name: spokenName
                    property string spokenName: row.accessibleName
                    property string spokenValue: row.summary
                    property var headActions: row.actions
                    function performAction(name) { list.panel.listActions.perform(row.label, name) }

                    TapHandler { onTapped: list.panel.listActions.toggleCollapsed(row.label) }
                    Row {
                        id: stripRow
                        x: 14
                        y: 9
                        spacing: 9
                        TintedSymbol {
                            symbol: "chevron.down"
                            rotation: -90
                            side: 8
                            tint: VidavTheme.textTertiary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AppGroupMark {
                            visible: row.appMark !== ""
                            mark: row.appMark
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Rectangle {
                            visible: row.appMark === "" && head.withButtons
                            width: 7
                            height: 7
                            radius: 2
                            color: VidavTheme.workspaceHue(row.label)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "stripTitle"
                            text: row.title.toUpperCase()
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            width: Math.min(implicitWidth, head.width * 0.45)
                            color: VidavTheme.textTertiary
                            font: VidavTheme.font("groupHeader")
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AppGroupWord {
                            visible: row.appWord !== ""
                            word: row.appWord
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Row {
                            objectName: "stripDots"
                            spacing: 5
                            anchors.verticalCenter: parent.verticalCenter
                            Repeater {
                                model: row.dots
                                delegate: Rectangle {
                                    required property var modelData
                                    width: 6
                                    height: 6
                                    radius: 3
                                    color: modelData.filled ? VidavTheme[modelData.status] : "transparent"
                                    border.width: modelData.filled ? 0 : 1.5
                                    border.color: VidavTheme[modelData.status]
                                    // The glow of a working dot.
                                    Rectangle {
                                        visible: modelData.glows
                                        anchors.centerIn: parent
                                        width: 12
                                        height: 12
                                        radius: 6
                                        z: -1
                                        color: VidavTheme[modelData.status]
                                        opacity: 0.3
                                    }
                                }
                            }
                        }
                    }
                    Row {
                        x: strip.width - 14 - width
                        anchors.verticalCenter: stripRow.verticalCenter
                        spacing: 6
                        PriorityMarkView {
                            visible: row.parked
                            marked: row.parked
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "stripCount"
                            text: row.count
                            textFormat: Text.PlainText
                            color: VidavTheme.textTertiary
                            font: VidavTheme.font("chip")
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }

                ContextMenuHost {
                    objectName: "groupMenuHost"
                    anchors.fill: parent
                    source: head.needsYou ? null : list.panel.listActions.headerMenu(row.label)
                }
                // The row's own press: its controls take theirs first, so no drag starts on them.
                DragHandler {
                    target: null
                    dragThreshold: 6
                    // Once dragging, the list's flicking may not take the pointer away.
                    grabPermissions: PointerHandler.CanTakeOverFromItems
                                     | PointerHandler.CanTakeOverFromHandlersOfDifferentType
                    enabled: row.draggable
                    property point start
                    onActiveChanged: row.dragActiveChanged(this)
                    onCentroidChanged: if (active) row.dragReport(this)
                }
            }
        }

        // The withheld cards of a group: how many by status, and an arrow that shows them or hides them again.
        Component {
            id: collapseRow
            Item {
                objectName: "collapseRow"
                width: row.width
                height: collapseText.implicitHeight + 8
                Accessible.role: Accessible.Button
                Accessible.name: row.text
                Accessible.onPressAction: list.panel.listActions.toggleExpanded(row.label)
                Text {
                    id: collapseText
                    anchors.centerIn: parent
                    text: row.text
                    textFormat: Text.PlainText
                    color: VidavTheme.textTertiary
                    font: VidavTheme.font("caption")
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: list.panel.listActions.toggleExpanded(row.label)
                }
            }
        }

        // The limit notice under the needs-you zone, padded 10 pt at the sides and 6 pt below.
        Component {
            id: noticeRow
            Item {
                objectName: "limitNoticeRow"
                width: row.width
                height: notice.implicitHeight + 6
                LimitNoticeBox {
                    id: notice
                    x: 10
                    width: parent.width - 20
                    height: implicitHeight
                    title: row.text
                    sentence: row.sentence
                    spoken: row.accessibleName
                    isFiltering: row.filtering
                    tooltips: list.panel.tooltips
                    onToggled: list.panel.listActions.toggleLimitFilter()
                    onDismissed: list.panel.listActions.dismissLimitNotice()
                }
            }
        }

        // What the focus lens took out of view, between two hairlines.
        Component {
            id: residueRow
            Item {
                objectName: "residueLine"
                width: row.width
                height: residueText.implicitHeight + 8
                Accessible.role: Accessible.StaticText
                Accessible.name: row.text
                Rectangle {
                    x: 12
                    width: Math.max(0, residueText.x - 6 - x)
                    height: 1
                    color: VidavTheme.hairline
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: residueText
                    anchors.centerIn: parent
                    text: row.text
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    color: VidavTheme.textTertiary
                    font: VidavTheme.font("caption")
                    Accessible.ignored: true
                }
                Rectangle {
                    x: residueText.x + residueText.width + 6
                    width: Math.max(0, parent.width - 12 - x)
                    height: 1
                    color: VidavTheme.hairline
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // Under a lone completion card: every session's count, "sessions" and a down chevron between two
        // hairlines; a click, or resting on it for 0.6 s, opens the whole list.
        Component {
            id: expandRow
            Item {
                id: link
                objectName: "expandLink"
                width: row.width
                height: expandText.implicitHeight + 16
                readonly property bool hovered: linkHover.hovered
                Accessible.role: Accessible.Button
                Accessible.name: row.text
                Accessible.onPressAction: list.panel.listActions.expandClick()
                Component.onDestruction: list.panel.listActions.expandHover(false)
                HoverHandler {
                    id: linkHover
                    onHoveredChanged: list.panel.listActions.expandHover(hovered)
                }
                TapHandler { onTapped: list.panel.listActions.expandClick() }
                Rectangle {
                    x: 12
                    width: Math.max(0, expandText.x - 6 - x)
                    height: 1
                    color: VidavTheme.hairline
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: expandText
                    x: (parent.width - width - 6 - chevron.width) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.text
                    textFormat: Text.PlainText
                    color: link.hovered ? VidavTheme.textSecondary : VidavTheme.textTertiary
                    font: VidavTheme.fontOfSize(11, Font.Medium)
                    Accessible.ignored: true
                }
                TintedSymbol {
                    id: chevron
                    x: expandText.x + expandText.width + 6
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.down"
                    side: 8
                    tint: link.hovered ? VidavTheme.textTertiary : VidavTheme.restStroke
                }
                Rectangle {
                    x: chevron.x + chevron.width + 6
                    width: Math.max(0, parent.width - 12 - x)
                    height: 1
                    color: VidavTheme.hairline
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    // A card of the needs-you zone. A just-answered card cools: it drains to 15 % saturation and half
    // opacity over 0.3 s and takes no clicks, since its ask is gone.
    component ZoneCard: SessionCard {
        id: zoneCard
        required property string sessionId
        property real saturation: 1
        property real cardOpacity: 1
        property bool takesClicks: true
        model: list.panel.card(sessionId)
        wells: list.panel.wells
        mascotCaster: list.panel.mascotCaster
        tooltips: list.panel.tooltips
        reduceMotion: list.panel.reduceMotion
        enabled: takesClicks
        opacity: cardOpacity
        Behavior on saturation {
            enabled: !list.panel.reduceMotion
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
        Behavior on opacity {
            enabled: !list.panel.reduceMotion
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
        // Without shaders (the software scene graph) a card fades but keeps its colours.
        layer.enabled: saturation < 1 && GraphicsInfo.api !== GraphicsInfo.Software
            && GraphicsInfo.api !== GraphicsInfo.Unknown
        layer.effect: layer.enabled ? list.coolingLayer() : null
    }
}
