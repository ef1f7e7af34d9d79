// An app group's mark, 10 × 10: the sunburst for the Claude app's groups, the Codex agent's own icon for
// Codex's.
import QtQuick
import Vidav

Item {
    id: root
    /// "codex" or "claude".
    property string mark

    implicitWidth: 10
    implicitHeight: 10
    Accessible.ignored: true

    SunburstChip {
        objectName: "markSunburst"
        visible: root.mark === "claude"
        anchors.fill: parent
        tint: VidavTheme.textTertiary
    }
    Image {
        objectName: "markCodex"
        visible: root.mark === "codex"
        anchors.fill: parent
        source: root.mark === "codex" ? "image://cli-icon/codex/30" : ""
        smooth: true
        mipmap: true
    }
}
