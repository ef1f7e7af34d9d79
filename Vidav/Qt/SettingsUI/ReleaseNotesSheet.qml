import QtQuick
import Vidav

/// This build's release notes in a sheet; an empty text leaves the document area empty.
DocumentSheet {
    objectName: "releaseNotesSheet"
    property string notes
    title: L10n.revision, L10n.text("about_release_notes")
    document: notes
}
