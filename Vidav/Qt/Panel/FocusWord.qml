// The focus switch's word: plain secondary text while the focus is off; while it is on, the word filled with
// the moving spectrum under the white highlight band. The clock behind it decides the phase; this file draws.
import QtQuick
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
        && GraphicsInfo.api !== GraphicsInfo.Unknown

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
    // Made the first time the focus is on, and kept: with shaders only (Qt's effects draw nothing on the
    // software scene graph, yet build their shaders as they are made). The clock is handed over as it is made,
    // so the gradients never read a missing clock.
    Loader {
        id: shine
        anchors.fill: label
        visible: root.on && root.shaded
        active: root.shaded && (root.on || status === Loader.Ready)
        function make() {
            if (active && status === Loader.Null)
                setSource("FocusWordShine.qml", { label: label, clock: root.clock })
        }
        onActiveChanged: make()
        Component.onCompleted: make()
    }
    onClockChanged: if (shine.item) shine.item.clock = root.clock
}
