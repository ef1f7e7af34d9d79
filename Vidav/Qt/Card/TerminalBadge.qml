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

    implicitWidth: content.kind === "remoteTag" ? tag.implicitWidth
                 : content.kind === "remoteSymbol" ? symbol.implicitWidth : local.implicitWidth
    implicitHeight: content.kind === "remoteTag" ? tag.implicitHeight
                  : content.kind === "remoteSymbol" ? symbol.implicitHeight : local.implicitHeight

    Row {
        id: local
        objectName: "badgeLocal"
        visible: root.content.kind === "local"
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
    SessionTag {
        id: tag
        objectName: "badgeRemoteTag"
        visible: root.content.kind === "remoteTag"
        text: root.content.name
        color: root.remoteColor
        systemImage: "network"
        weight: Font.Medium
        fillOpacity: CardWidgetStyle.badge.fillOpacity
    }
    Rectangle {
        id: symbol
        objectName: "badgeRemoteSymbol"
        visible: root.content.kind === "remoteSymbol"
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
