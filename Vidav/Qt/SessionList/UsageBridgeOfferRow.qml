// The one-line offer under the list to read Claude Code's limits from its status line: "Turn On…" opens the
// usage settings, the cross declines; either answer puts the offer away for good.
import QtQuick
import Vidav

Item {
    id: offer
    objectName: "usageBridgeOffer"
    /// The panel's tooltip centre; no tooltip without one.
    property QtObject tooltips: null
    signal turnOn()
    signal declined()

    implicitHeight: Math.max(offerText.implicitHeight, action.implicitHeight) + 2

    Row {
        id: line
        x: 14
        width: offer.width - 28
        height: offer.height
        spacing: 5
        TintedSymbol {
            symbol: "gauge.with.dots.needle.33percent"
            side: 9
            tint: VidavTheme.done
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Text {
            id: offerText
            objectName: "usageBridgeOfferText"
            width: Math.min(implicitWidth, line.width - 9 - action.width - 16 - 3 * line.spacing)
            text: (L10n.revision, L10n.text("usage_bridge_offer"))
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Qt.rgba(1, 1, 1, 0.45)
            font: VidavTheme.fontOfSize(10, Font.Medium)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: action
            objectName: "usageBridgeOfferAction"
            text: (L10n.revision, L10n.text("usage_bridge_offer_action"))
            textFormat: Text.PlainText
            maximumLineCount: 1
            color: Qt.rgba(1, 1, 1, 0.72)
            font.family: VidavTheme.fontOfSize(10, Font.DemiBold).family
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.underline: true
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: offer.turnOn()
            TapHandler { onTapped: offer.turnOn() }
        }
    }
    Item {
        id: close
        objectName: "usageBridgeOfferDismiss"
        x: offer.width - 14 - width
        width: 12
        height: offer.height
        Accessible.role: Accessible.Button
        Accessible.name: (L10n.revision, L10n.text("dismiss"))
        Accessible.onPressAction: offer.declined()
        TintedSymbol {
            anchors.centerIn: parent
            symbol: "xmark"
            side: 8
            tint: Qt.rgba(1, 1, 1, 0.35)
        }
        TapHandler { onTapped: offer.declined() }
        HoverHandler {
            onHoveredChanged: {
                if (offer.tooltips)
                    offer.tooltips.hover("usage-offer-dismiss", (L10n.revision, L10n.text("dismiss")),
                                         close.mapToItem(null, 0, 0, close.width, close.height), hovered)
            }
        }
    }
}
