import QtQuick
import QtQuick.Window
import Vidav

// The panel's window: frameless, transparent and above other windows, holding the panel view once the
// application has given it the view's model. The application shows it once it has loaded.
Window {
    id: root
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    color: "transparent"
    property rect drawnColumn: Qt.rect(0, 0, width, height)
    width: 640
    height: 40

    /// The view's model for this screen build; the window stays empty without one.
    property QtObject panelModel: null

    PanelView {
        id: panelView
        objectName: "panelView"
        anchors.fill: parent
        model: root.panelModel
    }

    // The part of the window the view draws, in the window's coordinates.
    Binding {
        target: root
        property: "drawnColumn"
        when: root.panelModel !== null
        value: panelView.columnRect
    }
}
