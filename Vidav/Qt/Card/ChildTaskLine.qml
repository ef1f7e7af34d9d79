// "Sub-task" and, when given, the detail in the hint look; read as one label.
import QtQuick
import Vidav

Row {
    id: line
    property string label
    property string detail
    /// The label, a comma and the detail: what a screen reader hears.
    property string spoken
    property real contentFontSize: 11
    readonly property real smallSize: Math.max(contentFontSize - 1, 10)

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: spoken

    Text {
        objectName: "childTaskLabel"
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: line.label
        color: VidavTheme.inkAsk
        font: VidavTheme.fontOfSize(line.smallSize, Font.Bold)
        Accessible.ignored: true
    }
    CardHintLine {
        objectName: "childTaskDetail"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, line.width - x))
        contentFontSize: line.contentFontSize
        text: line.detail
        Accessible.ignored: true
    }
}
