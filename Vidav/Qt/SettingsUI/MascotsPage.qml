import QtQuick
import QtQuick.Controls
import Vidav

/// The Mascots page: the preview status, animation speed, collection, Vodav rotation, assignment mode and
/// zidize mascot; the gallery of the active collection with its hints, where in single mode a click picks the
/// one mascot; and the creature rules under "Advanced", collapsed each time the page appears. Every control
/// hands its choice to the page model at once and reads the model again; the model is made for each showing.
Flickable {
    id: page
    objectName: "mascotsPage"
    property QtObject view
    property QtObject model: null
    readonly property int rev: model ? model.revision : 0
    readonly property var first: (rev, model ? model.firstSection() : ({}))
    readonly property var shelf: (rev, model ? model.gallery() : ({groups: []}))
    /// The sheet the gallery is drawn on decides its names' ink.
    readonly property bool darkSheet: SettingsInk.windowBackground.hslLightness < 0.5
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Component.onCompleted: model = view ? view.newMascotsPage(page) : null

    function text(key) {
        return L10n.revision, L10n.text(key)
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        // 1: The choices.
        SettingsGroupBox {
            objectName: "mascotsChoices"

            // Preview status: a segmented row that only changes how the gallery acts.
            Item {
                width: parent.width
                height: Math.max(previewLabel.height, previewSegments.height)
                Text {
                    id: previewLabel
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.text("preview_status")
                    color: VidavTheme.textPrimary
                }
                Row {
                    id: previewSegments
                    objectName: "mascotsPreview"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    Repeater {
                        model: page.first.previewTitles || []
                        Button {
                            required property string modelData
                            required property int index
                            objectName: "mascotsPreview-" + index
                            text: modelData
                            checkable: true
                            checked: page.first.previewIndex === index
                            font.pixelSize: 11
                            padding: 6
                            Accessible.name: modelData
                            onClicked: {
                                page.model.choosePreview(index)
                                checked = Qt.binding(() => page.first.previewIndex === index)
                            }
                        }
                    }
                }
            }

            // Animation speed: the value's text, then a slider stored in steps of 25.
            Item {
                width: parent.width
                height: speedLabel.height
                Text {
                    id: speedLabel
                    anchors.left: parent.left
                    text: page.text("mascot_speed")
                    color: VidavTheme.textPrimary
                }
                Text {
                    objectName: "mascotsSpeedText"
                    anchors.right: parent.right
                    text: page.first.speedText || ""
                    color: SettingsInk.caption
                    Accessible.name: text
                }
            }
            Slider {
                id: speedSlider
                objectName: "mascotsSpeedSlider"
                width: parent.width
                from: 0
                to: 300
                value: page.first.speed === undefined ? 100 : page.first.speed
                Accessible.name: page.text("mascot_speed")
                onMoved: {
                    page.model.moveSpeed(value)
                    value = Qt.binding(() => page.first.speed === undefined ? 100 : page.first.speed)
                }
            }

            MascotChoicePicker {
                objectName: "mascotsCollection"
                label: page.text("creature_collection")
                desc: page.first.showsMenagerieCaption ? page.text("creature_collection_menagerie_desc") : ""
                choice: page.first.collection || ({})
                onChosen: index => page.model.choose("collection", index)
            }
            MascotChoicePicker {
                objectName: "mascotsRotation"
                label: page.text("rodar_rotation_title")
                desc: page.text("rodar_rotation_desc")
                enabled: !page.first.rotationInert
                opacity: enabled ? 1 : 0.5
                choice: page.first.rotation || ({})
                onChosen: index => page.model.choose("rotation", index)
            }
            MascotChoicePicker {
                objectName: "mascotsMode"
                label: page.text("creature_assignment_mode")
                choice: page.first.mode || ({})
                onChosen: index => page.model.choose("mode", index)
            }
            MascotChoicePicker {
                objectName: "mascotsIdle"
                label: page.text("creature_idle")
                desc: page.text("creature_idle_desc")
                choice: page.first.idle || ({})
                onChosen: index => page.model.choose("idle", index)
            }
            MascotChoicePicker {
                objectName: "mascotsDisplay"
                label: page.text("creature_idle_show")
                choice: page.first.display || ({})
                onChosen: index => page.model.choose("display", index)
            }
        }

        // 2: The gallery.
        SettingsGroupBox {
            objectName: "mascotsGallery"

            RodarClassicRow {
                visible: !!page.shelf.vodav
                status: page.first.previewStatus || "working"
                collectionID: page.shelf.vodav ? page.shelf.vodav.collectionID : ""
                skin: page.shelf.vodav ? page.shelf.vodav.skin : ""
                name: page.shelf.vodav ? page.shelf.vodav.name : ""
                collectionLabel: page.shelf.vodav ? page.shelf.vodav.collectionLabel : ""
                mascotSize: page.model ? page.model.vodavMascotSize : 40
            }
            Repeater {
                model: page.shelf.vodav ? [] : page.shelf.groups
                delegate: Column {
                    id: group
                    required property var modelData
                    objectName: "galleryGroup-" + modelData.collectionID
                    width: parent ? parent.width : 0
                    spacing: 2
                    Text {
                        objectName: "galleryHeading"
                        text: group.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.bold: true
                        color: VidavTheme.textPrimary
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: group.modelData.rows
                        delegate: CreatureRow {
                            required property var modelData
                            width: group.width
                            speciesID: modelData.speciesID
                            name: modelData.name
                            isSelected: modelData.isSelected
                            selectable: modelData.selectable
                            status: page.first.previewStatus || "working"
                            nameColor: (page.rev, page.model ? page.model.galleryNameColor(page.darkSheet)
                                                             : VidavTheme.textPrimary)
                            selectedLabel: page.text("creature_single_species_selected")
                            seatWidth: page.model ? page.model.seatWidth : 40
                            seatHeight: page.model ? page.model.seatHeight : 36
                            mascotSize: page.model ? page.model.seatMascotSize : 32
                            onSelected: page.model.selectSpecies(speciesID)
                        }
                    }
                }
            }
        }
        // The gallery's footer: the single-species hint and the rules' override hint.
        Column {
            objectName: "mascotsGalleryFooter"
            width: parent.width
            spacing: 4
            Text {
                objectName: "mascotsSingleHint"
                visible: text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.shelf.singleHint || ""
                font.pixelSize: 11
                color: SettingsInk.caption
                Accessible.name: text
            }
            SettingsFootnote {
                objectName: "mascotsRulesHint"
                visible: text.length > 0
                width: parent.width
                text: page.shelf.rulesHint || ""
                Accessible.name: text
            }
        }

        // 3: Advanced, collapsed on each appearance.
        SettingsGroupBox {
            objectName: "mascotsAdvanced"
            AbstractButton {
                id: advancedToggle
                objectName: "mascotsAdvancedToggle"
                width: parent.width
                height: advancedLabel.height + 4
                padding: 0
                background: Item {}
                text: page.text("creature_advanced_title")
                checkable: true
                checked: page.rev, page.model ? page.model.advancedOpen : false
                Accessible.role: Accessible.Button
                Accessible.name: text
                contentItem: Row {
                    spacing: 6
                    TintedSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.down"
                        side: 10
                        tint: VidavTheme.textPrimary
                        rotation: advancedToggle.checked ? 0 : -90
                    }
                    Text {
                        id: advancedLabel
                        text: advancedToggle.text
                        font.bold: true
                        color: VidavTheme.textPrimary
                    }
                }
                onClicked: {
                    page.model.advancedOpen = checked
                    checked = Qt.binding(() => (page.rev, page.model ? page.model.advancedOpen : false))
                }
            }
            Text {
                objectName: "mascotsAdvancedExplainer"
                visible: advancedToggle.checked
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.text("creature_advanced_explainer")
                font.pixelSize: 11
                color: SettingsInk.caption
                Accessible.name: text
            }
            CreatureRulesSection {
                visible: advancedToggle.checked
                model: page.model
                rev: page.rev
            }
        }
    }
}
