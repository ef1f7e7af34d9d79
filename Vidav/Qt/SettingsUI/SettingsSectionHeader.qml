import QtQuick
import Vidav

/// A section's header text on a settings page.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 13
    font.bold: true
    color: VidavTheme.textPrimary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
