import QtQuick
import QtQuick.Window

// The panel's window: frameless, transparent and above other windows. Views fill it in later. The
// application shows it once it has loaded.
Window {
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    color: "transparent"
    property rect drawnColumn: Qt.rect(0, 0, width, height)
    width: 640
    height: 40
}
