import QtQuick
import Vidav

/// A section's rounded box on a settings page: its rows stacked, as wide as the page's column.
Rectangle {
    default property alias content: inner.data
    width: parent ? parent.width : 0
    height: inner.height + 16
    radius: 8
    color: VidavTheme.surfaceHover
    Column {
        id: inner
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 10
    }
}
