import QtQuick
import Vidav

/// The what's-new window's content: the card on the panel's gradient, its release-notes sheet, and Return and
/// Escape, which close the window as "Got it" does while no sheet is open.
Rectangle {
    id: content
    objectName: "whatsNewContent"
    required property QtObject model
    width: 580
    implicitHeight: card.implicitHeight + 40
    height: implicitHeight
    gradient: Gradient {
        GradientStop { position: 0; color: VidavTheme.panelTop }
        GradientStop { position: 1; color: VidavTheme.panelBottom }
    }

    WhatsNewCard {
        id: card
        objectName: "whatsNewCard"
        x: 20
        y: 20
        width: content.width - 40
        height: implicitHeight
        model: content.model
        onOpenReleaseNotes: notesSheet.open()
        onDone: content.model.done()
    }

    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        enabled: !notesSheet.visible
        onActivated: content.model.done()
    }

    ReleaseNotesSheet {
        id: notesSheet
        notes: content.model.releaseNotes
    }
}
