import QtQuick
import QtQuick.Window

// The panel's window: frameless, transparent and above other windows, holding the panel view once the
// application has given it the view's model. The application shows it once it has loaded.
//
// The window names its view by file, not by type, so it is as quick to make as a bare Qt Quick window: the
// view is compiled on Qt's loader thread and built a slice at a time while the window maps and the main
// thread answers hooks. Until the view is there the window draws nothing.
Window {
    id: root
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    color: "transparent"
    // Nothing until the view says where it draws: without a compositor every pixel the window shows before
    // its first frame is black.
    property rect drawnColumn: Qt.rect(0, 0, 0, 0)
    width: 640
    height: 40

    /// The view's model for this screen build; the window stays empty without one.
    property QtObject panelModel: null
    /// The view, once it is built; null before.
    readonly property Item panelView: viewLoader.item

    Loader {
        id: viewLoader
        anchors.fill: parent
        asynchronous: true
        Component.onCompleted: setSource("PanelView.qml", {
                                             "objectName": "panelView",
                                             "buildsColumnInBackground": true
                                         })
    }

    Binding {
        target: viewLoader.item
        when: viewLoader.item !== null
        property: "model"
        value: root.panelModel
    }

    // The part of the window the view draws, in the window's coordinates: nothing while the view is built.
    Binding {
        target: root
        property: "drawnColumn"
        when: root.panelModel !== null
        value: viewLoader.item !== null ? viewLoader.item.columnRect : Qt.rect(0, 0, 0, 0)
    }
}
