// The blur-fade a panel surface appears with: from transparent and blurred with radius 5 (unblurred under
// reduce motion, which still fades) to opaque and sharp, along the surface's animation, together with a
// motion: "scale" grows it from 0.96 of its size about its top centre, "moveFromTop" brings it down by its
// own height. The blur is a picture of the content, taken as it appears and anew, in the frame that draws
// the change, whenever its size changes or `refresh` says its texts did, blurred on the CPU, so that every
// scene graph draws it; at rest there is no picture and nothing runs. Its way out is `LeavingSurface`'s.
import QtQuick
import Vidav

Item {
    id: fade
    /// The content, laid out in an item the size of this one.
    default property alias content: live.data
    property bool reduceMotion: false
    /// The named animation the appearance follows.
    property string animationName: "open"
    /// "scale" or "moveFromTop".
    property string motion: "scale"
    /// 0 as the content appears, 1 once it is in (a spring may pass 1 on its way).
    property real progress: 1
    readonly property real blurRadius: reduceMotion ? 0 : Math.max(0, 5 * (1 - progress))

    /// Runs the appearance from its start.
    function appear() {
        appearance.restart()
    }
    /// The content changed what it says: while it is blurred, its picture is taken again for the next frame.
    function refresh() {
        picture.retake()
    }

    NumberAnimation {
        id: appearance
        objectName: "appearanceMotion"
        target: fade
        property: "progress"
        from: 0
        to: 1
        duration: NotchAnimations.duration(fade.animationName)
        easing: NotchAnimations.easing(fade.animationName)
    }

    /// How far in the surface shows: its opacity, its scale about its top centre, its offset from its place.
    readonly property real shownOpacity: Math.min(1, progress)
    readonly property real shownScale: motion === "scale" ? 0.96 + 0.04 * progress : 1
    readonly property real shownOffset: motion === "moveFromTop" ? -(1 - progress) * height : 0

    // The live content, out of sight and held still in its place while its blurred picture stands for it:
    // only the picture moves and fades then, so a frame of the fade redraws one image rather than walking
    // every node of the surface for its new opacity and place.
    Item {
        objectName: "blurFadeLive"
        anchors.fill: parent
        opacity: picture.shown ? 0 : fade.shownOpacity
        transform: [
            Scale {
                origin.x: fade.width / 2
                origin.y: 0
                xScale: picture.shown ? 1 : fade.shownScale
                yScale: xScale
            },
            Translate {
                y: picture.shown ? 0 : fade.shownOffset
            }
        ]
        Item {
            id: live
            objectName: "blurFadeContent"
            anchors.fill: parent
        }
    }
    BlurredSnapshot {
        id: picture
        objectName: "blurFadePicture"
        anchors.fill: parent
        source: live
        radius: fade.blurRadius
        opacity: fade.shownOpacity
        transform: [
            Scale {
                origin.x: fade.width / 2
                origin.y: 0
                xScale: fade.shownScale
                yScale: xScale
            },
            Translate {
                y: fade.shownOffset
            }
        ]
    }
}
