// A short caption the list shows under a drag (why a card cannot go there, or that pinned cards stay on
// top): at most two lines on a dark rounded plate across the width offered. It is not read from the tree;
// each distinct text is spoken once while it stays, and again after it leaves and returns.
import QtQuick
import Vidav

Item {
    id: root
    property string text

    implicitHeight: label.implicitHeight + 2 * CardWidgetStyle.caption.verticalPadding
    Accessible.ignored: true

    Rectangle {
        objectName: "captionPlate"
        anchors.fill: parent
        radius: CardWidgetStyle.caption.cornerRadius
        color: VidavTheme.panelTop
        opacity: CardWidgetStyle.caption.fillOpacity
    }
    Text {
        id: label
        objectName: "captionText"
        x: CardWidgetStyle.caption.horizontalPadding
        y: CardWidgetStyle.caption.verticalPadding
        width: root.width - 2 * CardWidgetStyle.caption.horizontalPadding
        text: root.text
        textFormat: Text.PlainText
        font: VidavTheme.font("caption")
        color: VidavTheme.textSecondary
        wrapMode: Text.Wrap
        maximumLineCount: CardWidgetStyle.caption.maximumLines
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
    DragCaptionVoice {
        target: root
        text: root.text
    }
}
