// The conversation well under a card: a drawer that grows from its top along the centre's reveal run and
// shows the session's last turns, scrolled to the newest, with a close button. The frame driver runs only
// while the centre holds a run for this session; at rest the drawer sits at 0 or 1 and nothing ticks.
import QtQuick
import Vidav

Item {
    id: root
    required property QtObject wells
    property string sessionId
    /// The session waits on the user: the well is tinted warm.
    property bool isAskRow: false
    property bool reduceMotion: false

    readonly property bool isOpen: sessionId !== "" && wells.openSessionId === sessionId
    property bool charged: false
    property bool moving: false
    property real reveal: 0
    property var turns: []
    readonly property var drawer: wells.drawer(reveal)
    readonly property color ground: isAskRow ? VidavTheme.wellWarm : "black"
    readonly property real pageHeight: wells.pageHeight
    readonly property bool mounted: isOpen || charged

    implicitHeight: drawer.total

    function refreshMotion() {
        charged = wells.isCharged(sessionId);
        moving = wells.moving(sessionId);
        reveal = wells.reveal(sessionId);
    }
    function refreshTurns() {
        turns = mounted ? wells.turns(sessionId) : [];
    }
    onSessionIdChanged: { refreshMotion(); refreshTurns(); }
    onMountedChanged: refreshTurns()
    Component.onCompleted: { refreshMotion(); refreshTurns(); }

    Connections {
        target: root.wells
        function onChanged() { root.refreshMotion() }
        function onTurnsChanged() { root.refreshTurns() }
    }

    FrameAnimation {
        objectName: "wellFrames"
        running: root.moving
        onTriggered: root.reveal = root.wells.reveal(root.sessionId)
    }

    Item {
        id: body
        objectName: "wellBody"
        y: root.drawer.gap
        width: root.width
        height: root.drawer.body
        clip: true

        Rectangle {
            objectName: "wellFill"
            anchors.fill: parent
            visible: root.drawer.drawsChrome
            radius: 10
            color: root.ground
            border.width: 1
            border.color: VidavTheme.wellInsetRing
        }

        Item {
            id: interior
            x: 8
            y: 6
            width: Math.max(body.width - 8 - 26, 0)
            height: root.pageHeight
            enabled: root.isOpen && !root.wells.settling
            opacity: root.isOpen ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: root.isOpen ? 30 : 0 }
                    NumberAnimation { duration: root.isOpen ? 100 : 80; easing.type: Easing.OutQuad }
                }
            }

            ThinScrollView {
                id: scroller
                objectName: "wellScroll"
                visible: root.mounted
                width: parent.width
                height: root.pageHeight
                maxHeight: root.pageHeight
                anchorsBottom: true

                Item {
                    id: column
                    objectName: "turnColumn"
                    width: scroller.appliedWidth
                    property var plan: ({ offsets: [], total: root.pageHeight })
                    height: plan.total

                    function replan() {
                        const heights = [], singles = [];
                        for (let i = 0; i < rows.count; ++i) {
                            const item = rows.itemAt(i);
                            if (!item)
                                return;
                            heights.push(item.implicitHeight);
                            singles.push(item.singleLineHeight);
                        }
                        plan = root.wells.plan(heights, singles);
                    }

                    Repeater {
                        id: rows
                        model: root.turns
                        ConversationTurnRow {
                            required property var modelData
                            required property int index
                            wells: root.wells
                            width: column.width
                            height: implicitHeight
                            y: column.plan.offsets[index] !== undefined ? column.plan.offsets[index] : 0
                            markup: modelData.markup
                            isUser: modelData.isUser
                            tail: modelData.tail
                            ground: root.ground
                            onImplicitHeightChanged: Qt.callLater(column.replan)
                            onSingleLineHeightChanged: Qt.callLater(column.replan)
                        }
                        onItemAdded: Qt.callLater(column.replan)
                        onItemRemoved: Qt.callLater(column.replan)
                    }
                }
            }
        }

        // The close button at the top-trailing corner.
        Item {
            id: dismiss
            objectName: "wellDismiss"
            x: body.width - width - 3
            y: 3
            width: 16
            height: 16
            enabled: root.isOpen && !root.wells.settling
            opacity: root.isOpen ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: root.isOpen ? 70 : 0 }
                    NumberAnimation { duration: root.isOpen ? 120 : 50; easing.type: Easing.OutQuad }
                }
            }
            Accessible.role: Accessible.Button
            Accessible.name: (L10n.revision, L10n.text("jump_failed_dismiss"))
            Accessible.ignored: !root.isOpen
            TintedSymbol {
                anchors.centerIn: parent
                symbol: "xmark"
                side: 8
                tint: VidavTheme.textTertiary
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.wells.handDismiss()
            }
        }
    }
}
