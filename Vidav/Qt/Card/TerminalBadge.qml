// In which terminal a session runs: a local session's icon and terminal name (either may be missing, so the
// badge may be empty), or on which host a remote one runs, in the remote colour.
import QtQuick
import Vidav

Item {
    id: root
    property bool isRemote: false
    property string terminalName
    property string termBundleId
    property string source
    property color remoteColor: VidavTheme.interactive

    readonly property var content: CardWidgetStyle.terminalBadge(isRemote, terminalName, termBundleId, source)

    implicitWidth: shown.item ? shown.item.implicitWidth : 0
    implicitHeight: shown.item ? shown.item.implicitHeight : 0

    // Only the form the badge takes is made: a list's rows each hold a badge, and the other two forms would
    // be a dozen items apiece that never show.
    Loader {
        id: shown
        sourceComponent: root.content.kind === "remoteTag" ? remoteTagForm
                       : root.content.kind === "remoteSymbol" ? remoteSymbolForm : localForm
    }

    Component {
        id: localForm
        Row {
            objectName: "badgeLocal"
            spacing: CardWidgetStyle.badge.spacing
            Image {
                objectName: "badgeIcon"
                visible: root.content.icon !== ""
                source: root.content.icon
                width: CardWidgetStyle.badge.iconSide
                height: CardWidgetStyle.badge.iconSide
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "badgeName"
                visible: text !== ""
                text: root.content.name
                textFormat: Text.PlainText
                font: VidavTheme.font("chip")
                color: VidavTheme.textSecondary
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Component {
        id: remoteTagForm
        SessionTag {
            objectName: "badgeRemoteTag"
            text: root.content.name
            color: root.remoteColor
            systemImage: "network"
            weight: Font.Medium
            fillOpacity: CardWidgetStyle.badge.fillOpacity
        }
    }
    Component {
        id: remoteSymbolForm
        Rectangle {
            objectName: "badgeRemoteSymbol"
            implicitWidth: glyph.implicitWidth + 2 * CardWidgetStyle.badge.horizontalPadding
            implicitHeight: glyph.implicitHeight + 2 * CardWidgetStyle.badge.verticalPadding
            width: implicitWidth
            height: implicitHeight
            radius: height / 2
            color: Qt.rgba(root.remoteColor.r, root.remoteColor.g, root.remoteColor.b,
                           root.remoteColor.a * CardWidgetStyle.badge.fillOpacity)
            TintedSymbol {
                id: glyph
                anchors.centerIn: parent
                symbol: "network"
                tint: root.remoteColor
                side: CardWidgetStyle.badge.symbolSize
            }
        }
    }
}
