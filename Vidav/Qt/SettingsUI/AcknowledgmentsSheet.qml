import QtQuick
import Vidav

/// The notices of the open-source components we ship, under the attribution line; without the document
/// only empty room, no error text.
DocumentSheet {
    objectName: "acknowledgmentsSheet"
    property var notices
    title: L10n.revision, L10n.text("acknowledgments")
    footnote: L10n.revision, L10n.text("about_attribution")
    document: notices
}
