// One session as a card: the creature's stage on the left; the content column with its title row (identity
// line, meta run, control run), the rows under it and the rail on the right; the conversation well below.
// Everything it shows comes decided from `model.card` (CardPresenter); the card draws, reports its hover and
// dwell frames, and calls its actions. The ask, hint and notice lines and the inline permission block sit in
// the named seats "seat_<row>" of the content column, in the order the presenter gives.
import QtQuick
import QtQuick.Layouts
import Vidav

Item {
    id: card
    objectName: "sessionCard"
    // A jump that did not land shakes the card sideways: each offset eases in over one 35 ms step. With
    // motion reduced the model never moves it.
    transform: Translate {
        objectName: "cardShake"
        x: card.model ? card.model.shakeOffset : 0
        Behavior on x {
            enabled: !card.reduceMotion
            NumberAnimation { duration: 35; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        }
    }

    /// The card's `SessionCardModel`, and the panel's `ConversationWells`.
    required property QtObject model
    required property QtObject wells
    property PanelTooltips tooltips: null
    property bool reduceMotion: false
    property bool menusActive: true
    /// Layout previews force the hovered look.
    property bool previewHover: false
    /// A group header is being dragged: hover and dwell are ignored.
    property bool groupDragActive: false
    /// The list's latch after a card was dropped: the click that ends a drop is not a click on the card.
    property bool cardDropLatchRaised: false
    /// Gives the list's moves of this card for assistive technologies now: {name, label} each.
    property var listMoves: null
    /// Casts the card's creature (see MascotView.caster); null: the process's stage.
    property QtObject mascotCaster: null
    signal listActionRequested(string name)
    function listActions() { return listMoves ? listMoves() : [] }
    function performListAction(name) { listActionRequested(name) }

    readonly property var c: model ? model.card : ({})
    readonly property var frame: c.frame || ({})
    readonly property var identity: c.identity || ({})
    readonly property var controls: c.controls || ({})
    readonly property var conversation: c.conversation || ({})
    readonly property real fontSize: c.fontSize || 11
    readonly property string sessionId: model ? model.sessionId : ""
    readonly property bool hovered: (cardHover.hovered && !groupDragActive) || previewHover
    readonly property real outer: frame.outerHorizontal || 0
    /// The conversation well's leading inset: the creature's column, where the account tag stands.
    readonly property real wellInset: 76

    implicitHeight: body.implicitHeight + (frame.paddingTop || 0) + (frame.paddingBottom || 0)
    height: implicitHeight

    Accessible.role: c.buttonTrait ? Accessible.Button : Accessible.Pane
    Accessible.name: identity.askRowForm ? (identity.slugSpoken || "") : (identity.titleSpoken || "")

    Component.onCompleted: if (sessionId !== "") wells.cardAppeared(sessionId)
    Component.onDestruction: if (sessionId !== "") wells.cardDisappeared(sessionId)

    // ---- Frame: shadow, face, hover face, edge and sheen (none on an ask row) ----
    Item {
        id: face
        objectName: "cardFace"
        x: card.outer
        width: card.width - 2 * card.outer
        height: card.height
        visible: card.frame.raised === true

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: 12
            color: "black"
            opacity: 0.38 * 0.5
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: VidavTheme.cardFace
        }
        Rectangle {
            objectName: "hoverFace"
            anchors.fill: parent
            radius: 12
            color: VidavTheme.surface
            opacity: card.hovered ? 1 : 0
            // Faded out, it leaves the scene: every card holds one, and the software scene graph would walk
            // and paint it under each mascot frame.
            visible: opacity > 0
            Behavior on opacity {
                enabled: !card.reduceMotion
                NumberAnimation { duration: NotchAnimations.duration("micro"); easing: NotchAnimations.easing("micro") }
            }
        }
        Rectangle {
            objectName: "cardEdge"
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: card.frame.edge || VidavTheme.cardEdge
            opacity: card.frame.edgeOpacity || 1
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 11
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.055)
        }
    }

    // A left click on the card's face (not on a key or control above it) acknowledges and jumps.
    // A tap handler, so a list's drag of the card sees the same press.
    Item {
        objectName: "cardClick"
        anchors.fill: parent
        TapHandler {
            acceptedButtons: Qt.LeftButton
            enabled: card.model !== null
            onTapped: card.model.click(card.groupDragActive, card.cardDropLatchRaised)
        }
    }

    // ---- Body ----
    Column {
        id: body
        x: card.outer + (card.frame.paddingHorizontal || 0)
        y: card.frame.paddingTop || 0
        width: card.width - 2 * x
        spacing: 0

        Row {
            id: mainRow
            width: parent.width
            spacing: 12

            // The stage column: stage, dot strip, account tag.
            Column {
                id: stageColumn
                objectName: "stageColumn"
                width: card.frame.stageColumnWidth || 64
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                Item {
                    id: stage
                    objectName: "stage"
                    width: card.frame.stageWidth || 56
                    height: card.frame.stageHeight || 50
                    anchors.horizontalCenter: parent.horizontalCenter

                    Rectangle {
                        id: niche
                        objectName: "niche"
                        anchors.fill: parent
                        radius: 10
                        visible: card.frame.niche === true
                        color: card.frame.nicheFill || "transparent"
                    }
                    Rectangle {
                        objectName: "duskScene"
                        anchors.fill: parent
                        radius: 10
                        visible: card.frame.virare === true
                        gradient: Gradient {
                            GradientStop { position: 0; color: VidavTheme.duskSkyHigh }
                            GradientStop { position: 0.55; color: VidavTheme.duskSkyLow }
                            GradientStop { position: 0.8; color: VidavTheme.duskMeadow }
                            GradientStop { position: 1; color: VidavTheme.duskGround }
                        }
                        border.width: 1
                        border.color: Qt.rgba(0, 0, 0, 0.45)
                        Rectangle {
                            width: parent.width
                            height: 1
                            y: parent.height - 21
                            color: VidavTheme.duskHorizon
                        }
                    }
                    // The mascot repaints its square at each of its frames. An opaque square of the niche's own
                    // colour under it lets the renderer repaint only that square, the foot light and the mascot,
                    // and not every layer of the card and the panel beneath. It draws nothing new: the niche is
                    // opaque and the square is kept inside its rounded corners (a rectangle inset by
                    // radius · (1 − 1/√2) lies within them). It reaches a pixel past the mascot on each side:
                    // the stage may sit at half a pixel, and the renderer repaints the mascot's square rounded
                    // out to whole pixels while it counts this one as covering its own rounded in.
                    Rectangle {
                        objectName: "mascotBacking"
                        readonly property real inset: Math.ceil(niche.radius * (1 - Math.SQRT1_2))
                        readonly property real fromX: Math.max(stageMascot.x - 1, inset)
                        readonly property real fromY: Math.max(stageMascot.y - 1, inset)
                        x: fromX
                        y: fromY
                        width: Math.max(0, Math.min(stageMascot.x + stageMascot.width + 1, parent.width - inset) - fromX)
                        height: Math.max(0, Math.min(stageMascot.y + stageMascot.height + 1, parent.height - inset) - fromY)
                        visible: niche.visible && card.frame.virare !== true && niche.color.a === 1
                        color: niche.color
                    }
                    Rectangle {
                        objectName: "footLight"
                        width: 40
                        height: 12
                        radius: 6
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 3
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop {
                                position: 0.5
                                color: Qt.rgba(VidavTheme.footLight.r, VidavTheme.footLight.g, VidavTheme.footLight.b,
                                               card.frame.footLightOpacity || 0.16)
                            }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                    MascotView {
                        id: stageMascot
                        objectName: "mascot"
                        source: card.c.source || "claude"
                        status: card.c.mascot ? card.c.mascot.status : "idle"
                        overlay: card.c.mascot ? card.c.mascot.overlay : "none"
                        sessionKey: card.c.mascot ? card.c.mascot.sessionKey : ""
                        projectKey: card.c.mascot ? card.c.mascot.projectKey : ""
                        paneKey: card.c.mascot ? card.c.mascot.paneKey : ""
                        caster: card.mascotCaster
                        size: card.frame.mascotSize || 38
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                    }
                }

                Column {
                    id: dotStrip
                    objectName: "dotStrip"
                    visible: (card.c.dotStrip || []).length > 0
                    topPadding: 4
                    spacing: 3
                    width: 64
                    Repeater {
                        model: card.c.dotStrip || []
                        Row {
                            required property var modelData
                            spacing: 3
                            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                            Repeater {
                                model: modelData
                                StripCell { required property var modelData; cell: modelData; tooltips: card.tooltips }
                            }
                        }
                    }
                }

                AccountTag {
                    objectName: "accountTagUnderCreature"
                    visible: card.c.accountSlot === "underCreature"
                    topPadding: 4
                    eyebrow: false
                    local: card.c.accountLocal || ""
                    domain: card.c.accountDomain || ""
                    spoken: card.c.accountSpoken || ""
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }

            // The content column with its rail.
            Item {
                id: columnWithRail
                objectName: "contentColumnWithRail"
                width: mainRow.width - stageColumn.width - mainRow.spacing
                height: Math.max(contentColumn.implicitHeight, card.c.rail ? 44 : 0)
                anchors.verticalCenter: parent.verticalCenter

                Column {
                    id: contentColumn
                    objectName: "contentColumn"
                    width: parent.width - (card.c.rail ? 34 : 0)
                    spacing: 3
                    readonly property real reserve: card.c.trailingReserve || 0

                    // The title row keeps the full width; the rows under it give up the reserve.
                    RowLayout {
                        id: titleRow
                        objectName: "titleRow"
                        width: parent.width
                        spacing: 8

                        IdentityLine {
                            id: identityLine
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            owner: card
                        }
                        Row {
                            id: trailingGroup
                            objectName: "trailingGroup"
                            spacing: 0
                            Layout.alignment: Qt.AlignVCenter
                            Row {
                                id: metaRun
                                objectName: "metaRun"
                                spacing: 4
                                anchors.verticalCenter: parent.verticalCenter
                                Repeater {
                                    model: card.c.metaRun || []
                                    MetaChip { required property var modelData; chip: modelData; owner: card }
                                }
                            }
                            // A card shows its controls in one of two places: only that run is made.
                            Loader {
                                id: titleControlRun
                                objectName: "titleControlRun"
                                active: card.controls.onTitleRow === true
                                visible: active
                                anchors.verticalCenter: parent.verticalCenter
                                sourceComponent: Component {
                                    ControlRun {
                                        leftPadding: 10
                                        owner: card
                                    }
                                }
                            }
                        }
                    }

                    Repeater {
                        model: card.c.rows || []
                        Loader {
                            required property string modelData
                            objectName: "seat_" + modelData
                            width: contentColumn.width - contentColumn.reserve
                            sourceComponent: modelData === "lastPrompt" ? lastPromptRow
                                           : modelData === "agentListCaption" ? agentListCaptionRow
                                           : modelData === "conversationLines" ? conversationLinesRow
                                           : modelData === "virareFolderRow" ? virareFolderRow
                                           : modelData === "subagentRow" ? subagentRow
                                           : modelData === "permissionBlock" ? permissionBlockRow
                                           : modelData === "askHeadline" ? askHeadlineRow
                                           : modelData === "codexAnswerHint" ? codexHintRow
                                           : modelData === "chatAppAnswerHint" ? chatAppHintRow
                                           : modelData === "childTaskLine" ? childTaskRow
                                           : modelData === "failureLine" ? failureLineRow
                                           : modelData === "jumpFailureBanner" ? jumpFailureRow
                                           : modelData === "serverWaitLine" ? serverWaitRow
                                           : modelData === "limitStallLine" ? limitStallRow
                                           : null
                        }
                    }
                }

                // The rail: the done tick's seat on top, the folder seat at the bottom.
                Item {
                    id: tickSeat
                    objectName: "tickSeat"
                    visible: card.c.rail === true
                    width: 22
                    height: 20
                    anchors.top: parent.top
                    anchors.right: parent.right
                    property bool empty: card.c.tickSeatEmpty === true
                    ManualDoneTick {
                        objectName: "doneTick"
                        visible: !tickSeat.empty && card.model !== null
                        model: card.model ? card.model.tick : null
                        anchors.centerIn: parent
                    }
                }
                Item {
                    objectName: "folderSeat"
                    visible: card.c.rail === true
                    width: 22
                    height: 20
                    anchors.bottom: parent.bottom
                    anchors.right: parent.right
                    TerminalFolderDoor {
                        objectName: "folderDoor"
                        visible: (card.c.folderDoorCwd || "") !== ""
                        cwd: card.c.folderDoorCwd || ""
                        cardHovering: card.hovered
                        iconSide: 19
                        seatWidth: 22
                        anchors.centerIn: parent
                    }
                }
                Loader {
                    id: footControlRun
                    objectName: "footControlRun"
                    active: card.c.rail === true && card.controls.onTitleRow !== true
                    visible: active
                    height: 20
                    anchors.bottom: parent.bottom
                    anchors.right: parent.right
                    anchors.rightMargin: 34
                    sourceComponent: Component {
                        ControlRun { owner: card }
                    }
                }
            }
        }

        // The well leaves the creature's column free on its leading side; the account tag stands there.
        Item {
            id: wellRow
            objectName: "wellRow"
            visible: wellSeat.active
            width: parent.width
            height: wellSeat.height
            // The well, while the card may show one (most cards never do, and a well is a dozen items).
            readonly property Item well: wellSeat.item
            readonly property bool wellOpen: well !== null && well.isOpen

            Loader {
                id: wellSeat
                active: card.c.conversationEligible === true
                x: card.wellInset
                width: parent.width - card.wellInset
                sourceComponent: Component {
                    ConversationWell {
                        objectName: "conversationWell"
                        wells: card.wells
                        sessionId: card.sessionId
                        isAskRow: card.frame.askRow === true
                        reduceMotion: card.reduceMotion
                    }
                }
            }

            // The account beside the open well, over the row's top-leading corner, in its eyebrow form.
            AccountTag {
                objectName: "accountTagBesideWell"
                visible: card.c.accountSlot === "besideWell"
                x: -10
                y: wellRow.well ? wellRow.well.drawer.gap : 0
                topPadding: 10
                eyebrow: true
                local: card.c.accountLocal || ""
                domain: card.c.accountDomain || ""
                spoken: card.c.accountSpoken || ""
                opacity: wellRow.wellOpen ? 1 : 0
                enabled: wellRow.wellOpen
                Accessible.ignored: !wellRow.wellOpen
                Behavior on opacity {
                    enabled: !card.reduceMotion
                    SequentialAnimation {
                        PauseAnimation { duration: wellRow.wellOpen ? 70 : 0 }
                        NumberAnimation { duration: wellRow.wellOpen ? 120 : 50; easing.type: Easing.OutQuad }
                    }
                }
            }
        }
    }

    // ---- Hover and the dwell zone ----
    HoverHandler {
        id: cardHover
        onPointChanged: if (hovered && card.model) card.model.dwellMoved(point.position.x, point.position.y, card.groupDragActive)
        onHoveredChanged: if (!hovered && card.model) card.model.dwellEnded()
    }
    function reportDwellFrames() {
        if (!model)
            return
        model.setDwellFrame("lane", contentColumn.mapToItem(card, 0, 0, contentColumn.width - contentColumn.reserve, contentColumn.height))
        model.setDwellFrame("row", titleRow.mapToItem(card, 0, 0, titleRow.width, titleRow.height))
        const run = titleControlRun.visible ? titleControlRun : (footControlRun.visible ? footControlRun : null)
        model.setDwellFrame("run", run ? run.mapToItem(card, 0, 0, run.width, run.height) : Qt.rect(0, 0, 0, 0))
        model.setDwellFrame("well", wellSeat.item && wellSeat.visible ? wellSeat.mapToItem(card, 0, 0, wellSeat.width, wellSeat.height) : Qt.rect(0, 0, 0, 0))
    }
    onWidthChanged: reportDwellFrames()
    onHeightChanged: reportDwellFrames()
    onCChanged: Qt.callLater(reportDwellFrames)

    ContextMenuHost {
        objectName: "cardMenuHost"
        anchors.fill: parent
        source: card.menusActive && card.model ? card.model.menu : null
    }

    // "Rename Session…" of the menu opens it under the card. A popover and its field are a good part of what
    // making a card costs, and most cards are never renamed: it is made when first asked for, and kept, so a
    // closing popover is never torn down under its own close.
    Loader {
        id: renameSeat
        anchors.fill: parent
        readonly property bool asked: !!(card.model && card.model.rename && card.model.rename.shown)
        property bool made: false
        onAskedChanged: if (asked) made = true
        Component.onCompleted: if (asked) made = true
        active: made
        // By its file's address, not its type: see RenameSeat.qml.
        source: "RenameSeat.qml"
        onLoaded: item.model = Qt.binding(() => card.model ? card.model.rename : null)
    }

    // The card's answers and notices, each in the seat the presenter names.
    readonly property QtObject lines: model ? model.lines : null
    Component {
        id: permissionBlockRow
        InlinePermissionBlock {
            objectName: "inlinePermission"
            model: card.model ? card.model.permission : null
        }
    }
    Component {
        id: askHeadlineRow
        AskHeadline {
            objectName: "askHeadline"
            text: card.lines ? card.lines.askHeadline : ""
        }
    }
    Component {
        id: agentListCaptionRow
        ClaudeAgentListCaption {
            model: card.model ? card.model.agentListCaption : null
            contentFontSize: card.fontSize
        }
    }
    Component {
        id: codexHintRow
        CardHintLine {
            objectName: "codexAnswerHint"
            text: card.lines ? card.lines.codexHint : ""
            contentFontSize: card.fontSize
        }
    }
    Component {
        id: chatAppHintRow
        CardHintLine {
            objectName: "chatAppAnswerHint"
            text: card.lines ? card.lines.chatAppHint : ""
            contentFontSize: card.fontSize
        }
    }
    Component {
        id: childTaskRow
        ChildTaskLine {
            objectName: "childTaskLine"
            visible: card.lines !== null && card.lines.showsChildTask
            label: card.lines ? card.lines.childTaskLabel : ""
            detail: card.lines ? card.lines.childTaskDetail : ""
            spoken: card.lines ? card.lines.childTaskSpoken : ""
            contentFontSize: card.fontSize
        }
    }
    Component {
        id: failureLineRow
        FailureLine {
            objectName: "failureLine"
            text: card.lines ? card.lines.failureText : ""
            markInk: card.lines ? card.lines.failureMarkInk : "alert"
            textInk: card.lines ? card.lines.failureTextInk : "alert"
            contentFontSize: card.fontSize
        }
    }
    Component {
        id: jumpFailureRow
        JumpFailureBanner {
            model: card.model ? card.model.jumpFailure : null
            tooltips: card.tooltips
            reduceMotion: card.reduceMotion
        }
    }
    Component {
        id: serverWaitRow
        StallLine {
            objectName: "serverWaitLine"
            text: card.lines ? card.lines.serverWaitText : ""
            contentFontSize: card.fontSize
        }
    }
    Component {
        id: limitStallRow
        StallLine {
            objectName: "limitStallLine"
            text: card.lines ? card.lines.limitStallText : ""
            contentFontSize: card.fontSize
        }
    }

    // ---- Rows drawn here ----
    Component {
        id: lastPromptRow
        Text {
            objectName: "lastPrompt"
            text: card.c.lastPrompt || ""
            textFormat: Text.PlainText
            font.pixelSize: card.fontSize
            color: VidavTheme.textTertiary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Component {
        id: conversationLinesRow
        Column {
            objectName: "conversationLines"
            leftPadding: 4
            spacing: 3
            ChatMessageRow {
                objectName: "recentMessage"
                visible: card.conversation.hasMessage === true
                width: parent.width - 4
                wells: card.wells
                text: card.conversation.text || ""
                isUser: card.conversation.isUser === true
                fontSize: card.fontSize
                opacity: card.c.conversationOpen ? 0 : 1
                Accessible.ignored: card.c.conversationOpen === true
            }
            TypingIndicator {
                objectName: "thinking"
                visible: card.conversation.thinking === true
                label: (L10n.revision, L10n.text("thinking"))
                fontSize: card.fontSize
            }
            // The tool's description, else its name: a new one blurs the old out and itself in.
            MorphText {
                objectName: "activity"
                visible: (card.conversation.activity || "") !== ""
                width: parent.width - 4
                text: card.conversation.activity || ""
                font: Qt.font({ pixelSize: card.fontSize })
                color: VidavTheme.textSecondary
                lineLimit: 1
                elide: Text.ElideRight
                reduceMotion: card.reduceMotion
            }
        }
    }
    Component {
        id: virareFolderRow
        Row {
            objectName: "virareFolderRow"
            spacing: 8
            VirareFolderDoor {
                visible: (card.c.virareFolderDoor || "") !== ""
                folders: card.c.virareFolderDoor ? [card.c.virareFolderDoor] : []
                style: "linkRow"
            }
        }
    }
    Component {
        id: subagentRow
        Row {
            objectName: "subagentRow"
            spacing: 7
            Repeater {
                model: card.c.subagentRowCells || []
                StripCell {
                    required property var modelData
                    cell: modelData
                    tooltips: card.tooltips
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Column {
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: card.c.subrailLines || []
                    Text {
                        required property string modelData
                        objectName: "subrailLine"
                        text: modelData.toUpperCase()
                        textFormat: Text.PlainText
                        font.family: VidavTheme.font("chip").family
                        font.pixelSize: VidavTheme.font("chip").pixelSize
                        font.letterSpacing: 1.21
                        color: VidavTheme.textTertiary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    // ---- Pieces ----

    /// The identity line: the normal form or the ask-row form.
    component IdentityLine: Row {
        id: line
        objectName: "identityLine"
        required property Item owner
        readonly property var ident: card.identity
        spacing: 7
        clip: true

        // Made only while shown: its two glows are a score of items each card would hold for nothing.
        Loader {
            active: line.ident.disclosure === true
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Component {
                ConversationDisclosure {
                    wells: line.owner.wells
                    sessionId: line.owner.sessionId
                    // A card on its way out has no identity left: its ink falls back like the dot's.
                    stateInk: line.ident.askRowForm ? VidavTheme.needsYou
                                                    : ((line.ident.active ? line.ident.projectColor
                                                                          : line.ident.restRingInk)
                                                       || "transparent")
                    isAtRest: !line.ident.askRowForm && !line.ident.active
                    reduceMotion: line.owner.reduceMotion
                }
            }
        }
        Item {
            objectName: "statusDot"
            visible: !line.ident.askRowForm && line.ident.disclosure !== true
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: line.ident.active ? line.ident.projectColor : "transparent"
                border.width: line.ident.active ? 0 : 1.5
                border.color: line.ident.restRingInk || "transparent"
            }
        }
        // Ask-row form.
        Rectangle {
            objectName: "workspaceSwatch"
            visible: line.ident.askRowForm === true
            width: 7
            height: 7
            radius: 2
            color: line.ident.swatch || "transparent"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Text {
            objectName: "slug"
            visible: line.ident.askRowForm === true
            text: (line.ident.slug || "").toUpperCase()
            textFormat: Text.PlainText
            font.family: VidavTheme.font("groupHeader").family
            font.pixelSize: VidavTheme.font("groupHeader").pixelSize
            font.weight: VidavTheme.font("groupHeader").weight
            font.letterSpacing: 0.88
            color: VidavTheme.textTertiary
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: line.ident.slugSpoken || ""
        }
        Text {
            visible: line.ident.askRowForm === true && (line.ident.askSessionName || "") !== ""
            text: "\u00b7"
            font: VidavTheme.font("groupHeader")
            color: VidavTheme.restStroke
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Text {
            objectName: "askSessionName"
            visible: line.ident.askRowForm === true && (line.ident.askSessionName || "") !== ""
            text: line.ident.askSessionName || ""
            textFormat: Text.PlainText
            font: VidavTheme.font("chip")
            color: VidavTheme.textSecondary
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        // Normal form.
        Text {
            objectName: "cardTitle"
            visible: line.ident.askRowForm !== true
            text: line.ident.title || ""
            textFormat: Text.PlainText
            font: VidavTheme.font("cardTitle")
            color: VidavTheme.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.min(implicitWidth, Math.max(0, line.width - line.fixedWidth))
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: line.ident.titleSpoken || ""
        }
        PriorityMarkView {
            objectName: "priorityMarkBeforeWord"
            visible: line.ident.askRowForm !== true && line.ident.priorityMarkBeforeWord === true
            marked: visible
            reduceMotion: line.owner.reduceMotion
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "stateWord"
            visible: line.ident.askRowForm !== true && line.ident.stateWord === true
            text: (line.ident.stateWordText || "").toUpperCase()
            textFormat: Text.PlainText
            font.family: VidavTheme.font("groupHeader").family
            font.pixelSize: VidavTheme.font("groupHeader").pixelSize
            font.weight: VidavTheme.font("groupHeader").weight
            font.letterSpacing: 1.21
            color: line.ident.stateWordColor || VidavTheme.textSecondary
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: line.ident.stateWordSpoken || ""
        }
        Text {
            objectName: "gitBranch"
            visible: line.ident.askRowForm !== true && (line.ident.gitBranch || "") !== ""
            text: line.ident.gitBranch || ""
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: line.owner.fontSize
            color: Qt.rgba(1, 1, 1, 0.76 * 0.85)
            elide: Text.ElideMiddle
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "sessionLabel"
            visible: line.ident.askRowForm !== true && (line.ident.shortId || "") !== ""
            text: (line.ident.sessionLabel ? line.ident.sessionLabel + " \u00b7 " : "") + (line.ident.shortId || "")
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: line.owner.fontSize
            color: Qt.rgba(1, 1, 1, 0.76)
            anchors.verticalCenter: parent.verticalCenter
        }
        /// What the pieces beside the title take, so the title gives way first.
        readonly property real fixedWidth: {
            let total = 0
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                // The width each piece takes: the status dot is sized by hand and has no implicit width, and
                // counting that would cut the state word at the line's end.
                if (child.visible && child.objectName !== "cardTitle")
                    total += child.width + spacing
            }
            return total
        }
    }

    /// One item of the meta run.
    component MetaChip: Item {
        id: metaChip
        required property var chip
        required property Item owner
        objectName: "chip_" + chip.kind
        implicitWidth: chip.kind === "modelGap" ? 62 : loader.implicitWidth
        implicitHeight: chip.kind === "modelGap" ? 19 : loader.implicitHeight
        width: implicitWidth
        height: implicitHeight
        Accessible.ignored: chip.kind === "modelGap"
        Loader {
            id: loader
            active: metaChip.chip.kind !== "modelGap"
            sourceComponent: metaChip.chip.kind === "priorityMark" ? markComponent
                           : metaChip.chip.kind === "terminalBadge" ? badgeComponent
                           : tagComponent
        }
        Component {
            id: markComponent
            PriorityMarkView { marked: true; reduceMotion: metaChip.owner.reduceMotion }
        }
        Component {
            id: badgeComponent
            TerminalBadge {
                isRemote: metaChip.owner.c.badgeRemote === true
                terminalName: metaChip.owner.c.badgeTerminalName || ""
                termBundleId: metaChip.owner.c.badgeBundleId || ""
                source: metaChip.owner.c.source || ""
                remoteColor: VidavTheme.remoteTerminal
            }
        }
        Component {
            id: tagComponent
            SessionTag {
                text: metaChip.chip.text
                tabular: metaChip.chip.tabular
                color: metaChip.chip.color
                systemImage: metaChip.chip.systemImage
                sunburst: metaChip.chip.sunburst
                brandImage: metaChip.chip.brandSource !== "" ? "image://cli-icon/" + metaChip.chip.brandSource + "/29" : ""
                spokenLabel: metaChip.chip.spokenLabel
                weight: metaChip.chip.semibold ? Font.DemiBold : Font.Medium
                fillOpacity: metaChip.chip.fillOpacity
            }
        }
        HoverHandler {
            enabled: metaChip.chip.tooltip !== "" && metaChip.owner.tooltips !== null
            onHoveredChanged: {
                const tips = metaChip.owner.tooltips
                if (tips)
                    tips.hover("card:" + metaChip.owner.sessionId + ":" + metaChip.chip.kind, metaChip.chip.tooltip,
                               metaChip.mapToItem(null, 0, 0, metaChip.width, metaChip.height), hovered)
            }
        }
    }

    /// The hover controls: dismiss or archive, then priority and pin unless an ask row.
    component ControlRun: Row {
        id: run
        required property Item owner
        readonly property var ctl: card.controls
        spacing: ctl.spacing !== undefined ? ctl.spacing : 6
        DismissNeedsYouButton {
            objectName: "dismissButton"
            visible: run.ctl.dismissSeat === true
            isHovering: run.owner.hovered
            tooltips: run.owner.tooltips
            onActivated: run.owner.model.actions.dismissNeedsYou()
        }
        ArchiveSessionButton {
            objectName: "archiveButton"
            visible: run.ctl.dismissSeat !== true
            isHovering: run.owner.hovered
            tooltips: run.owner.tooltips
            onActivated: run.owner.model.actions.archive()
        }
        PriorityToggleButton {
            objectName: "priorityButton"
            visible: run.ctl.priorityAndPin === true
            isMarked: run.ctl.parked === true
            isHovering: run.owner.hovered
            tooltips: run.owner.tooltips
            onActivated: run.owner.model.actions.togglePriority()
        }
        Item {
            objectName: "pinReserve"
            visible: run.ctl.priorityAndPin === true && run.ctl.pinReserved === true
            width: 16
            height: 16
            Accessible.ignored: true
        }
        PinButton {
            objectName: "pinButton"
            visible: run.ctl.priorityAndPin === true && run.ctl.pinReserved !== true
            compact: true
            reservesSlot: true
            isPinned: run.ctl.pinned === true
            isHovering: run.owner.hovered
            tooltips: run.owner.tooltips
            onActivated: run.owner.model.actions.togglePin()
        }
    }

    /// One square of the strips: a subagent's mark (lit while live) or a background task's gear.
    component StripCell: Rectangle {
        id: cellView
        required property var cell
        property PanelTooltips tooltips: null
        objectName: "stripCell"
        width: 12
        height: 12
        radius: 3
        color: VidavTheme.wellFill
        border.width: 1
        border.color: VidavTheme.wellInsetRing
        Accessible.role: Accessible.StaticText
        Accessible.name: cell.tooltip
        Rectangle {
            visible: !cellView.cell.background
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 2
            color: cellView.cell.live ? VidavTheme.working : "transparent"
            border.width: cellView.cell.live ? 0 : 1.5
            border.color: VidavTheme.restStroke
        }
        TintedSymbol {
            visible: cellView.cell.background === true
            symbol: "gearshape.fill"
            tint: VidavTheme.backgroundBadge
            side: 7
            anchors.centerIn: parent
        }
        HoverHandler {
            onHoveredChanged: {
                if (cellView.tooltips)
                    cellView.tooltips.hover("cell:" + cellView.cell.id, cellView.cell.tooltip,
                                            cellView.mapToItem(null, 0, 0, cellView.width, cellView.height), hovered)
            }
        }
    }

    /// The account tag: an optional eyebrow, the local part and the domain stem, 84 pt wide.
    component AccountTag: Column {
        property bool eyebrow: false
        property string local
        property string domain
        property string spoken
        width: 84
        spacing: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: spoken
        Text {
            visible: parent.eyebrow
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: (L10n.revision, L10n.text("account_tag_eyebrow")).toUpperCase()
            font.family: VidavTheme.font("chip").family
            font.pixelSize: VidavTheme.font("chip").pixelSize
            font.letterSpacing: 1.21
            color: VidavTheme.textTertiary
            Accessible.ignored: true
        }
        Text {
            objectName: "accountLocal"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: parent.local
            textFormat: Text.PlainText
            font: VidavTheme.font("chip")
            color: VidavTheme.textTertiary
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Text {
            visible: parent.domain !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: parent.domain
            textFormat: Text.PlainText
            font: VidavTheme.font("chip")
            color: VidavTheme.textTertiary
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
