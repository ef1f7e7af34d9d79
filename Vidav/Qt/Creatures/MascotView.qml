// The mascot of a card, a plate, the zidize's wing or a decorative place. Stand-in for the creatures: the
// agent's mark at the asked size. The inputs are the creatures' own: the enumerations by their stored names
// ("idle", "working", "busy", "waiting", "asking"; "none", "celebrate", "error", "question", "permission",
// "seal"), a species by its id, a Rodar skin by "classic" or "starlight", "" for none.
import QtQuick

Item {
    id: mascot
    property string source: "claude"
    property string status: "idle"
    property string overlay: "none"
    property real size: 20
    property string sessionKey: ""
    property string projectKey: ""
    property string paneKey: ""
    property string speciesOverride: ""
    property bool forceOriginal: false
    property string rodarSkinOverride: ""
    width: size
    height: size

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(mascot.size * 2, mascot.size * 2)
        source: "image://cli-icon/" + mascot.source + "/" + Math.round(mascot.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        cache: false
    }
}
