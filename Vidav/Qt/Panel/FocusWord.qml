// The focus switch's word: plain secondary text while the focus is off; while it is on, the word filled with
// the moving spectrum under the white highlight band. The clock behind it decides the phase; this file draws.
import QtQuick
import Qt5Compat.GraphicalEffects
import Vidav

Item {
    id: root
    property string word
    property bool on: false
    property bool reduceMotion: false
    /// A fixed shimmer phase for still renderings; undefined lets the shimmer run.
    property var frozenPhase: undefined
    property bool caps: false
    /// The word's clock; a test hands in one over its own queue and clock.
    property FocusWordClock clock: FocusWordClock {}
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Binding { target: root.clock; property: "on"; value: root.on }
    Binding { target: root.clock; property: "reduceMotion"; value: root.reduceMotion }
    Binding { target: root.clock; property: "frozenPhase"; value: root.frozenPhase }

    Text {
        id: label
        objectName: "focusLabel"
        textFormat: Text.PlainText
        text: root.caps ? root.word.toUpperCase() : root.word
        font: root.caps ? root.clock.tracked(VidavTheme.font("chip"), 0.99) : VidavTheme.font("chip")
        color: VidavTheme.textSecondary
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        // While on, the gradients below draw the word through its shape instead, where shaders draw.
        visible: !root.on || !root.shaded
    }
    LinearGradient {
        objectName: "focusSpectrum"
        anchors.fill: label
        source: label
        visible: root.on && root.shaded
        start: Qt.point(root.clock.spectrumStart.x * width, root.clock.spectrumStart.y * height)
        end: Qt.point(root.clock.spectrumEnd.x * width, root.clock.spectrumEnd.y * height)
        gradient: Gradient {
            GradientStop { position: 0 / 8; color: root.clock.spectrumColors[0] }
            GradientStop { position: 1 / 8; color: root.clock.spectrumColors[1] }
            GradientStop { position: 2 / 8; color: root.clock.spectrumColors[2] }
            GradientStop { position: 3 / 8; color: root.clock.spectrumColors[3] }
            GradientStop { position: 4 / 8; color: root.clock.spectrumColors[4] }
            GradientStop { position: 5 / 8; color: root.clock.spectrumColors[5] }
            GradientStop { position: 6 / 8; color: root.clock.spectrumColors[6] }
            GradientStop { position: 7 / 8; color: root.clock.spectrumColors[7] }
            GradientStop { position: 8 / 8; color: root.clock.spectrumColors[8] }
        }
    }
    LinearGradient {
        objectName: "focusBand"
        anchors.fill: label
        source: label
        visible: root.on && root.shaded
        start: Qt.point(root.clock.bandStart.x * width, root.clock.bandStart.y * height)
        end: Qt.point(root.clock.bandEnd.x * width, root.clock.bandEnd.y * height)
        gradient: Gradient {
            GradientStop { position: 0; color: root.clock.bandColors[0] }
            GradientStop { position: 0.5; color: root.clock.bandColors[1] }
            GradientStop { position: 1; color: root.clock.bandColors[2] }
        }
    }
}
