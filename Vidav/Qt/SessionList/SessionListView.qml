// The open panel's session list: one list view over the rows the list's controller publishes (group heads,
// cards, collapse rows, the focus residue line and the expand link), so only rows in view have delegates and
// a card's delegate, keyed by its session, moves with it when the groups reorder. The heads and the collapse
// rows are drawn plainly here; their own looks come with the group header.
import QtQuick
import Vidav

ListView {
    id: list

    /// The panel's view model (`PanelViewModel`).
    required property QtObject panel
    /// The tallest the list may be, whatever its budget says.
    property real maxHeight: 0

    objectName: "sessionList"
    topMargin: 4
    bottomMargin: 14
    spacing: 6
    model: panel.listRows
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: height < topMargin + bottomMargin + contentHeight
    height: Math.min(topMargin + bottomMargin + Math.max(0, contentHeight),
                     Math.max(topMargin + bottomMargin + 60,
                              Math.min(maxHeight, topMargin + bottomMargin + panel.listHeight)))
    // Rows that change place move at once; their delegates, and what a card shows open, stay.
    reuseItems: false

    delegate: Item {
        id: row
        required property string key
        required property string kind
        required property string label
        required property string sectionKind
        required property string sessionId
        required property bool folded
        required property string appGroup
        required property int count
        required property int withheld
        required property bool expanded
        required property int residueGroups
        required property int residueCards
        required property bool nothingLeft

        objectName: kind === "card" ? "sessionRow" : kind + "Row"
        width: ListView.view ? ListView.view.width : 0
        height: body.item ? body.item.height : 0

        Loader {
            id: body
            width: parent.width
            sourceComponent: row.kind === "card" ? cardRow
                           : row.kind === "head" ? headRow
                           : row.kind === "collapse" ? collapseRow
                           : row.kind === "residue" ? residueRow
                           : expandRow
        }

        Component {
            id: cardRow
            SessionCard {
                width: row.width
                model: list.panel.card(row.sessionId)
                wells: list.panel.wells
                tooltips: list.panel.tooltips
                reduceMotion: list.panel.reduceMotion
            }
        }

        // A group's head: its label, in the needs-you colour for the needs-you section.
        Component {
            id: headRow
            Item {
                objectName: "sectionHead"
                width: row.width
                height: 16 + headText.implicitHeight + 7
                Accessible.role: Accessible.Heading
                Accessible.name: row.label
                Text {
                    id: headText
                    x: 12
                    y: 16
                    width: parent.width - 24
                    text: row.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: row.sectionKind === "needsYou" ? VidavTheme.needsYou : VidavTheme.textSecondary
                    opacity: row.folded ? 0.6 : 1
                    font: VidavTheme.font("groupHeader")
                }
            }
        }

        // The withheld cards of a group: how many, and an arrow that shows them or hides them again.
        Component {
            id: collapseRow
            Item {
                objectName: "collapseRow"
                width: row.width
                height: 20
                Accessible.role: Accessible.Button
                Accessible.name: row.withheld + (row.expanded ? " \u2304" : " \u203a")
                Text {
                    anchors.centerIn: parent
                    text: row.withheld + (row.expanded ? " \u2304" : " \u203a")
                    textFormat: Text.PlainText
                    color: VidavTheme.textTertiary
                    font: VidavTheme.font("caption")
                }
                TapHandler { onTapped: list.panel.toggleExpanded(row.label) }
            }
        }

        // What the focus lens took out of view, between two hairlines.
        Component {
            id: residueRow
            Item {
                objectName: "residueLine"
                width: row.width
                height: 20
                Rectangle {
                    x: 12
                    width: parent.width - 24
                    height: 0.5
                    color: VidavTheme.hairline
                }
                Text {
                    anchors.centerIn: parent
                    text: row.residueGroups + " \u00b7 " + row.residueCards
                    textFormat: Text.PlainText
                    color: VidavTheme.textTertiary
                    font: VidavTheme.font("caption")
                }
                Rectangle {
                    x: 12
                    y: parent.height - height
                    width: parent.width - 24
                    height: 0.5
                    color: VidavTheme.hairline
                }
            }
        }

        // Under a completion card: the count of every session and a down chevron.
        Component {
            id: expandRow
            Item {
                objectName: "expandLink"
                width: row.width
                height: 20
                Accessible.role: Accessible.Button
                Accessible.name: row.count + " \u2304"
                Text {
                    anchors.centerIn: parent
                    text: row.count + " \u2304"
                    textFormat: Text.PlainText
                    color: VidavTheme.textSecondary
                    font: VidavTheme.font("caption")
                }
            }
        }
    }
}
