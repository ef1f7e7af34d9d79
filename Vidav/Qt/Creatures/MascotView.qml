// The one way to put a mascot on screen: on a card, a plate, the zidize's wing, the idle bar and the
// decorative places. It asks the creature cast which creature the keys get (unless forced or overridden),
// draws it with the species or the Vodav painter, puts the overlay's sign on top, and hands both the clock
// values: the "mascotSpeed" setting, whether to animate (the container and the gate must both allow it) and
// the gate's epoch. The inputs are the creatures' own: the enumerations by their stored names ("idle",
// "working", "busy", "waiting", "asking"; "none", "celebrate", "error", "question", "permission", "seal"), a
// species by its id, a Vodav skin by "classic" or "starlight", "" for none.
import QtQuick
import Vidav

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

    /// What the container allows: false keeps every frame still (the thumbnails), whatever the gate says.
    property bool ambientAnimationsActive: true
    /// The still frame's time, or undefined for each scene's own.
    property var staticTime: undefined
    /// Keep animating while the panel is hidden (a preview outside the panel).
    property bool animatesWhilePanelHidden: false
    /// Reaches the creature painters as the container leaves it.
    property real atEaseSeed: 0

    /// Casts the creature instead of the process's stage when set: a panel over a state of its own (the
    /// settings' miniature) seats its sample sessions in a cast of its own, never in the user's books.
    property QtObject caster: null

    /// The casting, read again whenever the cast publishes.
    readonly property var figure: {
        MascotStage.castRevision
        return caster ? caster.mascotFigure(source, status, sessionKey, projectKey, paneKey, speciesOverride,
                                            forceOriginal, rodarSkinOverride)
                      : MascotStage.figure(source, status, sessionKey, projectKey, paneKey, speciesOverride,
                                           forceOriginal, rodarSkinOverride)
    }
    /// The gate's answer, read again whenever the gate publishes (every gate value has one signal).
    readonly property bool gatedAnimationsActive: {
        MascotStage.awake
        return MascotStage.gatedAnimationsActive(animatesWhilePanelHidden)
    }
    readonly property bool animationsActive: ambientAnimationsActive && gatedAnimationsActive
    readonly property real speed: MascotStage.speed
    readonly property int animationEpoch: MascotStage.epoch

    width: size
    height: size
    Accessible.ignored: true

    Loader {
        id: painter
        objectName: "mascotPainter"
        anchors.centerIn: parent
        sourceComponent: mascot.figure.rodar ? rodarPainter : creaturePainter
    }

    Component {
        id: creaturePainter
        CreatureView {
            objectName: "creature"
            speciesId: mascot.figure.speciesId
            status: mascot.status
            size: mascot.size
            atEase: mascot.figure.atEase
            speed: mascot.speed
            animationsActive: mascot.animationsActive
            animationEpoch: mascot.animationEpoch
            staticTime: mascot.staticTime
            atEaseSeed: mascot.atEaseSeed
        }
    }

    Component {
        id: rodarPainter
        RodarView {
            objectName: "rodar"
            status: mascot.status
            size: mascot.size
            atEase: mascot.figure.atEase
            skin: mascot.figure.skin
            speed: mascot.speed
            animationsActive: mascot.animationsActive
            animationEpoch: mascot.animationEpoch
            staticTime: mascot.staticTime
            atEaseSeed: mascot.atEaseSeed
        }
    }

    MascotOverlayLayer {
        objectName: "mascotOverlay"
        x: -mascot.size / 16
        y: -mascot.size / 16
        width: mascot.size + mascot.size / 8
        height: width
        visible: mascot.overlay !== "none"
        overlay: mascot.overlay
        size: mascot.size
        reduceMotion: MascotStage.reduceMotion
        animationsActive: mascot.animationsActive
        staticTime: mascot.staticTime
        speed: mascot.speed
        animationEpoch: mascot.animationEpoch
    }
}
