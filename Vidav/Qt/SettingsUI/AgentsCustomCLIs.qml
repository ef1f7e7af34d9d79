import QtQuick
import QtQuick.Controls
import Vidav

/// The Agents page's "Custom CLIs": the user's own agents, each with a remove button, then the form that adds
/// one. The form's fields are the page model's, so a rejected add keeps what was typed and a saved one empties
/// them; the result shows on the page's status line under Management.
Column {
    id: section
    objectName: "agentsCustomCLIs"
    property QtObject agents
    spacing: 10

    Text {
        text: L10n.revision, L10n.text("custom_clis_title")
        font.pixelSize: 13
        font.bold: true
        color: VidavTheme.textPrimary
    }
    Rectangle {
        width: section.width
        height: customColumn.height + 16
        radius: 8
        color: VidavTheme.surfaceHover
        Column {
            id: customColumn
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 8

            Text {
                objectName: "customCLINone"
                visible: section.agents !== null && section.agents.customCLIs.length === 0
                text: L10n.revision, L10n.text("custom_cli_none")
                color: SettingsInk.caption
                Accessible.name: text
            }
            Repeater {
                model: section.agents ? section.agents.customCLIs : []
                delegate: Item {
                    id: entry
                    required property var modelData
                    objectName: "customCLI-" + modelData.source
                    width: customColumn.width
                    height: Math.max(entryText.height, removeButton.height)
                    Column {
                        id: entryText
                        width: entry.width - removeButton.width - 8
                        spacing: 2
                        Text {
                            objectName: "customCLIEntryName"
                            width: parent.width
                            text: entry.modelData.name
                            textFormat: Text.PlainText
                            Accessible.name: text
                            elide: Text.ElideRight
                            color: VidavTheme.textPrimary
                        }
                        Text {
                            objectName: "customCLICaption"
                            width: parent.width
                            text: entry.modelData.caption
                            textFormat: Text.PlainText
                            Accessible.name: text
                            elide: Text.ElideMiddle
                            font.family: "monospace"
                            font.pixelSize: 11
                            color: SettingsInk.caption
                        }
                    }
                    ToolButton {
                        id: removeButton
                        objectName: "customCLIRemove"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        flat: true
                        contentItem: TintedSymbol {
                            symbol: "trash"
                            side: 14
                            tint: SettingsInk.errorMark
                        }
                        Accessible.name: entry.modelData.removeLabel
                        onClicked: section.agents.removeCustomCLI(entry.modelData.source)
                    }
                }
            }

            AgentsFormField {
                objectName: "customCLIName"
                title: "custom_cli_name"
                prompt: "MyTool"
                value: section.agents ? section.agents.customName : ""
                onEdited: text => section.agents.customName = text
            }
            AgentsFormField {
                objectName: "customCLISource"
                title: "custom_cli_source"
                prompt: "mytool"
                value: section.agents ? section.agents.customSource : ""
                onEdited: text => section.agents.customSource = text
            }
            AgentsFormField {
                objectName: "customCLIConfigPath"
                title: "custom_cli_config_path"
                prompt: ".mytool/settings.json"
                value: section.agents ? section.agents.customConfigPath : ""
                onEdited: text => section.agents.customConfigPath = text
            }
            AgentsFormField {
                objectName: "customCLIConfigKey"
                title: "custom_cli_config_key"
                value: section.agents ? section.agents.customConfigKey : ""
                onEdited: text => section.agents.customConfigKey = text
            }
            Item {
                width: customColumn.width
                height: templateBox.height
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.revision, L10n.text("custom_cli_template")
                    color: VidavTheme.textPrimary
                }
                ComboBox {
                    id: templateBox
                    objectName: "customCLITemplate"
                    anchors.right: parent.right
                    width: 180
                    model: section.agents ? section.agents.customTemplates : []
                    textRole: "label"
                    currentIndex: section.agents ? section.agents.customTemplate : -1
                    onActivated: index => {
                        section.agents.customTemplate = index
                        currentIndex = Qt.binding(() => section.agents ? section.agents.customTemplate : -1)
                    }
                }
            }
            Button {
                objectName: "customCLIAdd"
                width: customColumn.width
                text: L10n.revision, L10n.text("custom_cli_add")
                onClicked: section.agents.addCustomCLI()
            }
        }
    }
}
