import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vidav

/// The creature rules under the Mascots page's "Advanced": a header with the add menu (an agent, an offered
/// project or another folder), then one row per rule, or the empty text. Every edit goes to the model at
/// once; the rows are rebuilt from what the cast then holds.
Column {
    id: section
    objectName: "creatureRulesSection"
    property QtObject model
    property int rev: 0
    readonly property var rules: (rev, model ? model.ruleRows() : [])
    width: parent ? parent.width : 0
    spacing: 10

    function text(key) {
        return L10n.revision, L10n.text(key)
    }
    /// Opens the folder chooser; a test may answer it through `addProjectFolder` instead.
    function chooseOtherFolder() {
        folderChooser.open()
    }

    FolderDialog {
        id: folderChooser
        acceptLabel: section.text("creature_rule_add")
        onAccepted: section.model.addProjectFolder(selectedFolder.toString())
    }

    Item {
        width: parent.width
        height: Math.max(header.height, addButton.height)
        Text {
            id: header
            objectName: "creatureRulesHeader"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: section.text("creature_rules_section")
            font.pixelSize: 13
            font.bold: true
            color: VidavTheme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ToolButton {
            id: addButton
            objectName: "creatureRuleAdd"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            contentItem: TintedSymbol {
                symbol: "plus"
                side: 14
                tint: VidavTheme.textPrimary
            }
            ToolTip.visible: hovered
            ToolTip.text: section.text("creature_rule_add")
            Accessible.name: section.text("creature_rule_add")
            onClicked: {
                addMenu.offer = section.model.addMenu()
                addMenu.popup(addButton, 0, addButton.height)
            }
        }
        Menu {
            id: addMenu
            objectName: "creatureRuleAddMenu"
            property var offer: ({tools: [], projects: []})
            Menu {
                id: toolsMenu
                objectName: "creatureRuleAddTools"
                title: section.text("creature_rule_add_cli")
                Instantiator {
                    model: addMenu.offer.tools
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "creatureRuleAddTool-" + modelData.source
                        text: modelData.label
                        onTriggered: section.model.addTool(modelData.source)
                    }
                    onObjectAdded: (index, item) => toolsMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => toolsMenu.removeItem(item)
                }
            }
            Menu {
                id: projectsMenu
                objectName: "creatureRuleAddProjects"
                title: section.text("creature_rule_add_project")
                Instantiator {
                    model: addMenu.offer.projects
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "creatureRuleAddProject"
                        text: modelData.name
                        ToolTip.visible: hovered
                        ToolTip.text: modelData.path
                        onTriggered: section.model.addProject(modelData.path)
                    }
                    onObjectAdded: (index, item) => projectsMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => projectsMenu.removeItem(item)
                }
                MenuSeparator {
                    visible: addMenu.offer.projects.length > 0
                    height: visible ? implicitHeight : 0
                }
                MenuItem {
                    objectName: "creatureRuleAddOtherFolder"
                    text: section.text("creature_rule_add_project_other")
                    onTriggered: section.chooseOtherFolder()
                }
            }
        }
    }

    Text {
        objectName: "creatureRulesEmpty"
        visible: section.rules.length === 0
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: section.text("creature_rules_empty")
        font.pixelSize: 11
        color: SettingsInk.caption
        Accessible.name: text
    }

    Repeater {
        model: section.rules
        delegate: Column {
            id: ruleRow
            required property var modelData
            objectName: "creatureRuleRow-" + modelData.id
            width: section.width
            spacing: 6
            Item {
                width: parent.width
                height: Math.max(ruleTitle.height, scopeLabel.height)
                TintedSymbol {
                    id: scopeSymbol
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: ruleRow.modelData.symbol
                    side: 11
                    tint: SettingsInk.caption
                    width: 14
                    Accessible.ignored: true
                }
                Text {
                    id: ruleTitle
                    objectName: "creatureRuleTitle"
                    anchors.left: scopeSymbol.right
                    anchors.leftMargin: 8
                    anchors.right: scopeLabel.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: ruleRow.modelData.name
                    font.pixelSize: 12
                    color: VidavTheme.textPrimary
                    Accessible.name: text
                    HoverHandler { id: titleHover }
                    ToolTip.visible: titleHover.hovered
                    ToolTip.text: ruleRow.modelData.target
                }
                Text {
                    id: scopeLabel
                    objectName: "creatureRuleScope"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: ruleRow.modelData.scopeLabel
                    font.pixelSize: 11
                    color: SettingsInk.caption
                }
            }
            Item {
                width: parent.width
                height: Math.max(assignment.height, removeButton.height)
                MascotChoicePicker {
                    id: assignment
                    objectName: "creatureRuleAssignment"
                    width: 150
                    boxWidth: 150
                    labelShown: false
                    label: ruleRow.modelData.name
                    anchors.left: parent.left
                    choice: ruleRow.modelData.assignment
                    onChosen: index => section.model.chooseForRule(ruleRow.modelData.id, "assignment", index)
                }
                MascotChoicePicker {
                    objectName: ruleRow.modelData.showsSpecies ? "creatureRuleSpecies" : "creatureRulePool"
                    width: 150
                    boxWidth: 150
                    labelShown: false
                    label: ruleRow.modelData.name
                    anchors.left: assignment.right
                    anchors.leftMargin: 8
                    choice: ruleRow.modelData.showsSpecies ? ruleRow.modelData.species : ruleRow.modelData.pool
                    onChosen: index => section.model.chooseForRule(
                        ruleRow.modelData.id, ruleRow.modelData.showsSpecies ? "species" : "pool", index)
                }
                ToolButton {
                    id: removeButton
                    objectName: "creatureRuleRemove"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    contentItem: TintedSymbol {
                        symbol: "xmark.circle"
                        side: 12
                        tint: SettingsInk.caption
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: section.text("creature_rule_remove")
                    Accessible.name: section.text("creature_rule_remove")
                    onClicked: section.model.removeRule(ruleRow.modelData.id)
                }
            }
        }
    }
}
