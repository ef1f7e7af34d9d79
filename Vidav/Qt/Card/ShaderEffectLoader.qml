// A loader of a decoration drawn with Qt's effects: made only on a scene graph with shaders (the effects draw
// nothing on the software scene graph, yet build their shaders as they are made), the first time it is wanted,
// and kept from then on, also while its item waits outside a window, where the scene graph reads as unknown.
// That it was made is latched, not bound over the loader's own status: a load or an unload within the write of
// `active` changes the status such a binding reads, and Qt reports a binding loop.
import QtQuick

Loader {
    /// Whether the decoration is wanted now; once it is, on a scene graph with shaders, it stays made.
    property bool wanted: false
    readonly property bool asked: wanted && GraphicsInfo.api !== GraphicsInfo.Software
                                  && GraphicsInfo.api !== GraphicsInfo.Unknown
    /// Set by the latch alone.
    property bool made: false

    onAskedChanged: if (asked) made = true
    Component.onCompleted: if (asked) made = true
    active: made
}
