import QtQuick
import QtQuick.Controls
import Vidav

/// A modal sheet over its window that shows one shipped document: a title, an optional footnote, the
/// document in a scrolling area (left out when there is none) and "Done", which Return also presses.
Popup {
    id: sheet
    property string title
    property string footnote
    /// Undefined or null: no document area, only empty room.
    property var document
    readonly property bool hasDocument: document !== undefined && document !== null

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 480
    height: Math.min(440, parent ? parent.height - 16 : 440)
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: SettingsInk.windowBackground
        radius: 10
        border.color: VidavTheme.hairlineCrisp
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: sheet.close()
    }

    contentItem: Column {
        spacing: 12
        Text {
            objectName: "sheetTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: sheet.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: VidavTheme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SettingsFootnote {
            objectName: "sheetFootnote"
            visible: sheet.footnote.length > 0
            width: parent.width
            text: sheet.footnote
        }
        Rectangle {
            id: area
            objectName: "sheetDocumentArea"
            width: parent.width
            height: sheet.availableHeight - y - done.height - parent.spacing
            radius: 8
            color: sheet.hasDocument ? VidavTheme.surfaceHover : "transparent"
            Flickable {
                id: scroller
                visible: sheet.hasDocument
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                contentHeight: documentView.height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                LegalDocumentView {
                    id: documentView
                    objectName: "sheetDocument"
                    width: scroller.width - 12
                    document: sheet.hasDocument ? sheet.document : ""
                }
            }
        }
        Row {
            width: parent.width
            layoutDirection: Qt.RightToLeft
            Button {
                id: done
                objectName: "sheetDone"
                text: L10n.revision, L10n.text("done_button")
                highlighted: true
                onClicked: sheet.close()
            }
        }
    }
}
