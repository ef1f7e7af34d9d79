// The focus word's moving spectrum under its white band. A file of its own, loaded only on a scene graph with
// shaders and only once the focus is first on: the effects module builds the gradients' shaders as they are
// made, which the software scene graph, where no shader draws, would pay for nothing.
import QtQuick
import Qt5Compat.GraphicalEffects

Item {
    id: shine
    /// The word's text, whose shape the gradients fill.
    property Item label: null
    /// The word's FocusWordClock.
    property var clock: null

    LinearGradient {
        objectName: "focusSpectrum"
        anchors.fill: parent
        source: shine.label
        start: Qt.point(shine.clock.spectrumStart.x * width, shine.clock.spectrumStart.y * height)
        end: Qt.point(shine.clock.spectrumEnd.x * width, shine.clock.spectrumEnd.y * height)
        gradient: Gradient {
            GradientStop { position: 0 / 8; color: shine.clock.spectrumColors[0] }
            GradientStop { position: 1 / 8; color: shine.clock.spectrumColors[1] }
            GradientStop { position: 2 / 8; color: shine.clock.spectrumColors[2] }
            GradientStop { position: 3 / 8; color: shine.clock.spectrumColors[3] }
            GradientStop { position: 4 / 8; color: shine.clock.spectrumColors[4] }
            GradientStop { position: 5 / 8; color: shine.clock.spectrumColors[5] }
            GradientStop { position: 6 / 8; color: shine.clock.spectrumColors[6] }
            GradientStop { position: 7 / 8; color: shine.clock.spectrumColors[7] }
            GradientStop { position: 8 / 8; color: shine.clock.spectrumColors[8] }
        }
    }
    LinearGradient {
        objectName: "focusBand"
        anchors.fill: parent
        source: shine.label
        start: Qt.point(shine.clock.bandStart.x * width, shine.clock.bandStart.y * height)
        end: Qt.point(shine.clock.bandEnd.x * width, shine.clock.bandEnd.y * height)
        gradient: Gradient {
            GradientStop { position: 0; color: shine.clock.bandColors[0] }
            GradientStop { position: 0.5; color: shine.clock.bandColors[1] }
            GradientStop { position: 1; color: shine.clock.bandColors[2] }
        }
    }
}
