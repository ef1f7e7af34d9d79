// The blur-fade a panel surface appears with: from transparent and blurred with radius 5 (unblurred under
// reduce motion, which still fades) to opaque and sharp, along the surface's animation, together with a
// motion: "scale" grows it from 0.96 of its size about its top centre, "moveFromTop" brings it down by its
// own height. The blur is a picture of the content, taken as it appears and anew whenever its size changes or
// `refresh` says its texts did, blurred on the CPU, so that every scene graph draws it; at rest there is no
// picture and nothing runs. Its way out is `LeavingSurface`'s.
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
    /// The content changed what it says: while it is blurred, its picture is taken again.
    function refresh() {
        picture.retake()
    }

    opacity: Math.min(1, progress)
    transform: [
        Scale {
            origin.x: fade.width / 2
            origin.y: 0
            xScale: fade.motion === "scale" ? 0.96 + 0.04 * fade.progress : 1
            yScale: xScale
        },
        Translate {
            y: fade.motion === "moveFromTop" ? -(1 - fade.progress) * fade.height : 0
        }
    ]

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

    // The live content, out of sight while its blurred picture stands for it.
    Item {
        anchors.fill: parent
        opacity: picture.shown ? 0 : 1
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
    }
}
