import QtQuick
import Vidav

/// An explanatory line under a control or at a section's foot: shown as given, wrapped, never cut.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: SettingsInk.caption
    font.pixelSize: 11
    font.italic: true
}
