import QtQuick
import QtQuick.Controls
import Vidav

/// One agent on the Agents page: icon, name, whether our hooks are in its configuration (with the file shown
/// in the file manager on request), its switch, Claude's hooks line and the last failed write. The switch
/// reads the row again after every flip, so a flip the page dropped never shows as applied.
Column {
    id: row
    property QtObject agents
    property string source
    property string name
    property string configPath
    property bool exists
    property bool switchOn
    property bool changing
    property string statusLine
    property string failure
    property bool codexEnable
    property bool claude
    property bool hooksPresent
    property bool canRemoveHooks
    property bool showsHooksCaption
    property bool showsRemoveRetry
    objectName: "agentRow-" + source
    spacing: 4
    enabled: !changing

    function flip(on) {
        row.agents.setEnabled(row.source, on)
    }

    Item {
        width: row.width
        height: Math.max(nameColumn.height, agentSwitch.height)
        Row {
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            Image {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                source: "image://cli-icon/" + row.source + "/40"
                sourceSize: Qt.size(40, 40)
            }
            Column {
                id: nameColumn
                spacing: 1
                Text {
                    objectName: "agentRowName"
                    text: row.name
                    textFormat: Text.PlainText
                    color: VidavTheme.textPrimary
                }
                Row {
                    visible: row.codexEnable
                    spacing: 4
                    Text {
                        text: L10n.revision, L10n.text("codex_detected")
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                    Text {
                        text: "·"
                        font.pixelSize: 11
                        color: SettingsInk.caption
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "agentRowCodexEnable"
                        text: L10n.revision, L10n.text("agent_activate")
                        font.pixelSize: 11
                        font.underline: enableArea.containsMouse
                        color: SettingsInk.link
                        Accessible.role: Accessible.Link
                        MouseArea {
                            id: enableArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.flip(true)
                        }
                    }
                }
                Text {
                    objectName: "agentRowStatus"
                    visible: row.statusLine === "notDetected" || row.statusLine === "hooksNotInstalled"
                    text: L10n.revision, L10n.text(row.statusLine === "notDetected" ? "not_detected"
                                                                                    : "cli_hooks_not_installed")
                    font.pixelSize: 11
                    color: SettingsInk.caption
                }
                Row {
                    visible: row.statusLine === "configPath"
                    spacing: 2
                    Text {
                        objectName: "agentRowPath"
                        anchors.verticalCenter: parent.verticalCenter
                        // A long path gives way in its middle, short of the switch (and Claude's label).
                        width: Math.min(implicitWidth, row.width - 28 - 2 - revealMark.implicitWidth
                                        - (agentSwitch.visible ? agentSwitch.width : 0)
                                        - (sessionsLabel.visible ? sessionsLabel.width : 0) - 12)
                        elide: Text.ElideMiddle
                        text: row.configPath
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                    Text {
                        id: revealMark
                        objectName: "agentRowReveal"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "➜"
                        font.pixelSize: 11
                        color: SettingsInk.link
                        Accessible.role: Accessible.Button
                        Accessible.name: row.configPath
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.agents.reveal(row.source)
                        }
                    }
                }
            }
        }
        Text {
            id: sessionsLabel
            objectName: "agentRowSessionsLabel"
            visible: row.claude && row.exists
            anchors.right: agentSwitch.left
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.revision, L10n.text("sessions")
            color: VidavTheme.textPrimary
            Accessible.ignored: true
        }
        Switch {
            id: agentSwitch
            objectName: "agentRowSwitch"
            visible: row.exists
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: row.switchOn
            Accessible.name: row.claude ? row.name + " · " + (L10n.revision, L10n.text("sessions")) : row.name
            onToggled: {
                row.flip(checked)
                checked = Qt.binding(function() { return row.switchOn })
            }
        }
    }

    // Claude's second switch: its hooks, apart from whether its sessions are shown.
    Item {
        visible: row.claude && row.exists
        width: row.width
        height: hooksButton.height
        Text {
            objectName: "agentRowHooksCaption"
            visible: row.showsHooksCaption
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 28
            text: L10n.revision, L10n.text(row.hooksPresent ? "hooks_installed" : "cli_hooks_not_installed")
            font.pixelSize: 11
            color: SettingsInk.caption
        }
        Button {
            id: hooksButton
            objectName: "agentRowHooksButton"
            anchors.right: parent.right
            text: L10n.revision, L10n.text(row.canRemoveHooks ? "remove_hooks" : "reinstall_hooks")
            onClicked: row.agents.toggleClaudeHooks(row.source)
        }
    }

    Text {
        objectName: "agentRowFailure"
        visible: row.failure !== ""
        width: row.width
        text: row.failure
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: SettingsInk.caption
    }
    Button {
        objectName: "agentRowRemoveRetry"
        visible: row.failure !== "" && row.showsRemoveRetry
        text: L10n.revision, L10n.text("remove_hooks")
        onClicked: row.agents.retryRemove(row.source)
    }
}
