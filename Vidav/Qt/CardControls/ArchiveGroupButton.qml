// Archives every card of a group header; shown while the header is hovered and has ids, never keeping a seat.
import QtQuick
import Vidav

CardControlSeat {
    id: root
    property bool isHovering: false
    property var ids: []
    signal archiveRequested(var ids)

    form: CardControlStyle.groupArchiveForm(isHovering, ids.length > 0)
    symbol: "archivebox"
    ink: VidavTheme.textSecondary
    label: (L10n.revision, L10n.text("archive_group_menu"))
    onActivated: root.archiveRequested(root.ids)
}
