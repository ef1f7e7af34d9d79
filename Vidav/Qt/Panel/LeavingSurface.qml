// A surface on its way out: the picture of the area it was drawn in, taken as the window showed it just
// before it went, played out with the blur-fade and its motion backwards: to transparent and blurred with
// radius 5 (unblurred under reduce motion, which still fades), shrinking to 0.96 about its top centre
// ("scale") or rising by its own height ("moveFromTop"). It is drawn over the surface that takes its place,
// which comes in under it meanwhile; a surface that goes while still coming in leaves from as far as it came.
// Once out, nothing is held or drawn.
import QtQuick
import Vidav

Item {
    id: leaving
    property bool reduceMotion: false
    /// The named animation the way out follows.
    property string animationName: "close"
    /// "scale" or "moveFromTop".
    property string motion: "moveFromTop"
    /// 1 as the surface starts to go, 0 once it is gone.
    property real progress: 0
    readonly property bool running: outward.running
    readonly property real blurRadius: reduceMotion ? 0 : Math.max(0, 5 * (1 - progress))

    /// Pictures `area` as it is drawn now and plays it out from `shown` (how far in the surface was, 0 to 1).
    /// False when there was nothing to picture.
    function leave(area, motion, shown) {
        outward.stop()
        leaving.progress = 1
        leaving.motion = motion
        leaving.width = area.width
        leaving.height = area.height
        if (!picture.hold(area)) {
            leaving.progress = 0
            return false
        }
        outward.duration = Math.max(1, NotchAnimations.duration(leaving.animationName) * Math.min(1, Math.max(0, shown)))
        outward.start()
        return true
    }

    visible: progress > 0
    opacity: Math.min(1, progress)
    transform: [
        Scale {
            origin.x: leaving.width / 2
            origin.y: 0
            xScale: leaving.motion === "scale" ? 0.96 + 0.04 * leaving.progress : 1
            yScale: xScale
        },
        Translate {
            y: leaving.motion === "moveFromTop" ? -(1 - leaving.progress) * leaving.height : 0
        }
    ]

    NumberAnimation {
        id: outward
        objectName: "leavingMotion"
        target: leaving
        property: "progress"
        to: 0
        easing: NotchAnimations.easing(leaving.animationName)
        onFinished: picture.release()
    }

    BlurredSnapshot {
        id: picture
        objectName: "leavingPicture"
        anchors.fill: parent
        radius: leaving.blurRadius
    }
}
