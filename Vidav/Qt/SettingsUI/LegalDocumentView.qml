import QtQuick
import Vidav

/// A shipped document (release notes, notices) as a column of blocks: the title, headings, paragraphs, list
/// items and table rows its lines give. Only paragraphs can be selected; links open in the browser or mail
/// program, and no other scheme.
Column {
    id: view
    property string document
    spacing: 0

    LegalDocumentModel {
        id: parsed
        document: view.document
    }

    Repeater {
        model: parsed.blocks
        delegate: Item {
            id: block
            required property var modelData
            readonly property string kind: modelData.kind
            width: view.width
            height: shown.height + (kind === "title" ? 8 : kind === "heading" ? 19 : kind === "paragraph" ? 9 : 5)

            Item {
                id: shown
                y: block.kind === "heading" ? 14 : 0
                width: parent.width
                height: block.kind === "tableRow" ? cellsRow.height
                      : block.kind === "bullet" ? bulletRow.height
                      : block.kind === "paragraph" ? paragraphText.height : plainText.height

                Text {
                    id: plainText
                    objectName: "legalBlockText"
                    visible: block.kind === "title" || block.kind === "heading"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: visible ? block.modelData.text : ""
                    font.pixelSize: block.kind === "title" ? 15 : 13
                    font.weight: Font.DemiBold
                    color: VidavTheme.textPrimary
                    Accessible.role: Accessible.Heading
                }
                TextEdit {
                    id: paragraphText
                    objectName: "legalBlockText"
                    visible: block.kind === "paragraph"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    text: visible ? block.modelData.text : ""
                    font.pixelSize: 12
                    color: VidavTheme.textPrimary
                    onLinkActivated: link => parsed.openLink(link)
                    HoverHandler {
                        cursorShape: paragraphText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                    }
                }
                Row {
                    id: bulletRow
                    visible: block.kind === "bullet"
                    x: 8
                    width: parent.width - 8
                    spacing: 7
                    Text {
                        id: bulletMark
                        text: "\u2022"
                        font.pixelSize: 12
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        objectName: "legalBlockText"
                        width: bulletRow.width - bulletMark.width - bulletRow.spacing
                        wrapMode: Text.Wrap
                        textFormat: Text.RichText
                        text: bulletRow.visible ? block.modelData.text : ""
                        font.pixelSize: 12
                        color: VidavTheme.textPrimary
                        onLinkActivated: link => parsed.openLink(link)
                    }
                }
                Row {
                    id: cellsRow
                    visible: block.kind === "tableRow"
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: cellsRow.visible ? block.modelData.cells : []
                        delegate: Text {
                            required property string modelData
                            objectName: "legalBlockText"
                            width: (cellsRow.width - cellsRow.spacing * (block.modelData.cells.length - 1))
                                   / block.modelData.cells.length
                            wrapMode: Text.Wrap
                            textFormat: Text.RichText
                            text: modelData
                            font.pixelSize: 11
                            color: VidavTheme.textPrimary
                            onLinkActivated: link => parsed.openLink(link)
                        }
                    }
                }
            }
        }
    }
}
