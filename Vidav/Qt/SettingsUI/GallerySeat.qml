import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

/// The lit well a gallery creature stands in: a rounded plate with its inner ring and a soft light at its
/// foot. Neither the plate nor the creature is read out.
Item {
    id: seat
    default property alias content: holder.data
    property int seatWidth: 40
    property int seatHeight: 36
    width: seatWidth
    height: seatHeight
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: VidavTheme.wellFill
        border.width: 1
        border.color: VidavTheme.wellInsetRing
    }
    // The foot light: an ellipse 34 by 10, 11 below the centre, fading from its middle to its rim (17).
    Item {
        id: footLight
        width: 34
        height: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 11
        Rectangle {
            id: footShape
            anchors.fill: parent
            radius: height / 2
            visible: false
        }
        RadialGradient {
            anchors.fill: parent
            source: footShape
            horizontalRadius: 17
            verticalRadius: 17
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.rgba(VidavTheme.footLight.r, VidavTheme.footLight.g, VidavTheme.footLight.b, 0.14)
                }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
