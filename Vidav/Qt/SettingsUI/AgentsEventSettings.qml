import QtQuick
import QtQuick.Controls
import Vidav

/// The Agents page's last five sections: sub-sessions and tool history, the auto-approve switches, the Claude
/// Code folder with the folder in use, the ignored folders and the webhook. Every control stores its setting
/// on each change through the page model; a picker or switch reads the model again after each choice, so a
/// choice the model did not take never shows as taken.
Column {
    id: sections
    objectName: "agentsEventSettings"
    property QtObject agents
    spacing: 10

    component Header: Text {
        font.pixelSize: 13
        font.bold: true
        color: VidavTheme.textPrimary
    }
    component Box: Rectangle {
        default property alias content: inner.data
        width: sections.width
        height: inner.height + 16
        radius: 8
        color: VidavTheme.surfaceHover
        Column {
            id: inner
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 8
        }
    }
    component Caption: Text {
        width: sections.width
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: SettingsInk.caption
    }

    // 4: Sessions
    Header {
        text: L10n.revision, L10n.text("sessions")
    }
    Box {
        Item {
            width: parent.width
            height: Math.max(modeLabel.height, modeBox.height)
            Column {
                id: modeLabel
                width: parent.width - modeBox.width - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: L10n.revision, L10n.text("plugin_session_mode")
                    color: VidavTheme.textPrimary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: L10n.revision, L10n.text("plugin_session_mode_desc")
                    font.pixelSize: 11
                    color: SettingsInk.caption
                }
            }
            ComboBox {
                id: modeBox
                objectName: "pluginSessionMode"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 230
                model: sections.agents ? sections.agents.pluginSessionModes : []
                textRole: "title"
                displayText: currentIndex < 0 ? "" : currentText
                currentIndex: sections.agents ? sections.agents.pluginSessionModeIndex : -1
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "pluginSessionModeOption-" + modelData.value
                    width: modeBox.width
                    text: modelData.title
                    highlighted: modeBox.highlightedIndex === index
                }
                onActivated: index => {
                    sections.agents.choosePluginSessionMode(sections.agents.pluginSessionModes[index].value)
                    currentIndex = Qt.binding(() => sections.agents ? sections.agents.pluginSessionModeIndex : -1)
                }
            }
        }
        Item {
            width: parent.width
            height: historyBox.height
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - historyBox.width - 12
                wrapMode: Text.Wrap
                text: L10n.revision, L10n.text("tool_history_limit")
                color: VidavTheme.textPrimary
            }
            ComboBox {
                id: historyBox
                objectName: "toolHistoryLimit"
                anchors.right: parent.right
                width: 100
                model: sections.agents ? sections.agents.toolHistoryOptions : []
                displayText: currentIndex < 0 ? "" : currentText
                currentIndex: sections.agents ? sections.agents.toolHistoryIndex : -1
                onActivated: index => {
                    sections.agents.chooseToolHistory(sections.agents.toolHistoryOptions[index])
                    currentIndex = Qt.binding(() => sections.agents ? sections.agents.toolHistoryIndex : -1)
                }
            }
        }
    }

    // 5: Auto-approve tools
    Header {
        text: L10n.revision, L10n.text("auto_approve_tools")
    }
    Box {
        Repeater {
            model: sections.agents ? sections.agents.autoApproveTools : []
            delegate: Item {
                id: tool
                required property var modelData
                objectName: "autoApprove-" + modelData.tool
                width: parent ? parent.width : 0
                height: Math.max(toolLabel.height, toolSwitch.height)
                Row {
                    id: toolLabel
                    anchors.verticalCenter: parent.verticalCenter
                    width: tool.width - toolSwitch.width - 8
                    spacing: 8
                    Text {
                        text: tool.modelData.tool
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        text: tool.modelData.description
                        elide: Text.ElideRight
                        color: SettingsInk.caption
                    }
                }
                Switch {
                    id: toolSwitch
                    objectName: "autoApproveSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: tool.modelData.on
                    Accessible.name: tool.modelData.tool
                    onToggled: {
                        sections.agents.setAutoApprove(tool.modelData.tool, checked)
                        checked = Qt.binding(() => tool.modelData.on)
                    }
                }
            }
        }
    }
    Caption {
        text: L10n.revision, L10n.text("auto_approve_tools_desc")
    }

    // 6: Claude Code's folder
    Header {
        text: L10n.revision, L10n.text("claude_config_dir_title")
    }
    Box {
        AgentsFormField {
            objectName: "claudeConfigDir"
            title: "claude_config_dir_label"
            prompt: L10n.revision, L10n.text("claude_config_dir_placeholder")
            monospaced: true
            value: sections.agents ? sections.agents.claudeConfigDir : ""
            onEdited: text => sections.agents.claudeConfigDir = text
        }
    }
    Column {
        width: sections.width
        spacing: 4
        Caption {
            text: L10n.revision, L10n.text("claude_config_dir_desc")
        }
        Caption {
            objectName: "claudeConfigDirResolved"
            text: sections.agents ? sections.agents.claudeConfigDirResolved : ""
            font.family: "monospace"
        }
    }

    // 7: Ignored folders
    Header {
        text: L10n.revision, L10n.text("excluded_hook_cwd_title")
    }
    Box {
        AgentsFormField {
            objectName: "excludedHookCwd"
            title: "excluded_hook_cwd_label"
            prompt: L10n.revision, L10n.text("excluded_hook_cwd_placeholder")
            monospaced: true
            value: sections.agents ? sections.agents.excludedHookCwd : ""
            onEdited: text => sections.agents.excludedHookCwd = text
        }
    }
    Caption {
        text: L10n.revision, L10n.text("excluded_hook_cwd_desc")
    }

    // 8: Webhook
    Header {
        text: L10n.revision, L10n.text("webhook_title")
    }
    Box {
        Item {
            width: parent.width
            height: webhookSwitch.height
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.revision, L10n.text("webhook_enable")
                color: VidavTheme.textPrimary
            }
            Switch {
                id: webhookSwitch
                objectName: "webhookSwitch"
                Accessible.name: L10n.revision, L10n.text("webhook_enable")
                anchors.right: parent.right
                checked: sections.agents !== null && sections.agents.webhookEnabled
                onToggled: {
                    sections.agents.webhookEnabled = checked
                    checked = Qt.binding(() => sections.agents !== null && sections.agents.webhookEnabled)
                }
            }
        }
        Caption {
            objectName: "webhookOffWithoutURL"
            visible: text !== ""
            width: parent.width
            text: sections.agents ? sections.agents.webhookOffWithoutURL : ""
        }
        Loader {
            active: sections.agents !== null && sections.agents.webhookEnabled
            visible: active
            width: parent.width
            sourceComponent: Column {
                spacing: 8
                AgentsFormField {
                    objectName: "webhookURL"
                    title: "webhook_url_label"
                    prompt: L10n.revision, L10n.text("webhook_url_placeholder")
                    monospaced: true
                    value: sections.agents ? sections.agents.webhookURL : ""
                    onEdited: text => sections.agents.webhookURL = text
                }
                Caption {
                    objectName: "webhookURLRefusal"
                    visible: text !== ""
                    width: parent.width
                    color: SettingsInk.errorMark
                    text: sections.agents ? sections.agents.webhookURLRefusal : ""
                }
                Caption {
                    objectName: "webhookURLKeptForThisRunOnly"
                    visible: text !== ""
                    width: parent.width
                    text: sections.agents ? sections.agents.webhookURLKeptForThisRunOnly : ""
                }
                AgentsFormField {
                    objectName: "webhookFilter"
                    title: "webhook_filter_label"
                    prompt: L10n.revision, L10n.text("webhook_filter_placeholder")
                    monospaced: true
                    value: sections.agents ? sections.agents.webhookEventFilter : ""
                    onEdited: text => sections.agents.webhookEventFilter = text
                }
            }
        }
    }
    Column {
        width: sections.width
        spacing: 4
        Caption {
            objectName: "webhookDesc"
            text: L10n.revision, L10n.text("webhook_desc")
        }
        Caption {
            objectName: "webhookFilterHint"
            visible: sections.agents !== null && sections.agents.webhookEnabled
            text: L10n.revision, L10n.text("webhook_filter_hint")
        }
    }
}
