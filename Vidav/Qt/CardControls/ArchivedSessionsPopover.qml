// The archived cards, newest archive first: Restore brings a card back, Remove ends it (its row fading out
// unless motion is reduced). At most 250 pt of rows, then the list scrolls; 260 pt wide.
import QtQuick
import QtQuick.Controls
import Vidav

Item {
    id: root
    property ArchivedSessionsModel rows: null
    property bool reduceMotion: false
    signal lastRowLeft()

    width: 260
    implicitHeight: column.implicitHeight + 20
    height: implicitHeight

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: VidavTheme.cardFace
        border.width: 1
        border.color: VidavTheme.cardEdge
        visible: false
    }
    // Made the first time the popover shows, and kept: with shaders only (Qt's effects draw nothing on the
    // software scene graph, yet build their shaders as they are made).
    ShaderEffectLoader {
        anchors.fill: face
        wanted: root.visible
        source: "PopoverShadow.qml"
        onLoaded: item.face = face
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: VidavTheme.cardFace
        border.width: 1
        border.color: VidavTheme.cardEdge
    }

    Column {
        id: column
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 8

        Text {
            objectName: "archivedTitle"
            text: (L10n.revision, L10n.text("archived_title")).toUpperCase()
            font: VidavTheme.font("groupHeader")
            color: VidavTheme.textTertiary
            Component.onCompleted: font.letterSpacing = 1.54
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "archivedEmpty"
            visible: root.rows === null || root.rows.count === 0
            text: (L10n.revision, L10n.text("archived_empty"))
            font: VidavTheme.font("body")
            color: VidavTheme.textSecondary
        }
        ListView {
            id: list
            objectName: "archivedList"
            visible: root.rows !== null && root.rows.count > 0
            width: parent.width
            height: Math.min(contentHeight, 250)
            spacing: 2
            clip: true
            interactive: contentHeight > 250
            boundsBehavior: Flickable.StopAtBounds
            model: root.rows
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > 250 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: ArchivedSessionRow {
                objectName: "archivedRow:" + sessionId
                width: ListView.view.width
                title: model.title
                ago: model.ago
                reduceMotion: root.reduceMotion
                onRestore: root.rows.restore(sessionId)
                onRemove: root.rows.remove(sessionId, root.reduceMotion)
            }
            add: Transition {
                enabled: !root.reduceMotion
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120; easing.type: Easing.OutQuad }
            }
            remove: Transition {
                enabled: root.rows !== null && root.rows.removalFades
                NumberAnimation { property: "opacity"; to: 0; duration: 120; easing.type: Easing.OutQuad }
            }
        }
    }
    Connections {
        target: root.rows
        function onLastRowLeft() { root.lastRowLeft() }
    }
}
