// What a waiting session asks, in the ask headline's face: at most two lines.
import QtQuick
import Vidav

Text {
    id: headline
    visible: text !== ""
    textFormat: Text.PlainText
    color: VidavTheme.inkAsk
    font: VidavTheme.font("askHeadline")
    lineHeightMode: Text.FixedHeight
    lineHeight: fontMetrics.height + 2
    wrapMode: Text.Wrap
    maximumLineCount: 2
    elide: Text.ElideRight

    FontMetrics {
        id: fontMetrics
        font: headline.font
    }
}
