import QtQuick
import QtQuick.Controls
import Vidav

/// The Agents page: the Virare link and one row per agent under "CLI Status" (Codex's "Advanced" holding the
/// command-line answers row, OpenCode last), the user's own agents, Reinstall and Uninstall with the status
/// line, then the settings of how hook events are treated. Its model is made for each showing of the page, so
/// the page's state (the add form's fields among it) starts afresh every time.
Flickable {
    id: page
    objectName: "agentsPage"
    property QtObject view
    property QtObject model: null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Component.onCompleted: model = view ? view.newAgentsPage(page) : null

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        Text {
            text: L10n.revision, L10n.text("cli_status")
            font.pixelSize: 13
            font.bold: true
            color: VidavTheme.textPrimary
        }
        Rectangle {
            width: body.width
            height: rowsColumn.height + 16
            radius: 8
            color: VidavTheme.surfaceHover
            Column {
                id: rowsColumn
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 10

                // The Virare agent has its own page: this row leads there.
                MouseArea {
                    objectName: "agentsVirareLink"
                    width: rowsColumn.width
                    height: virareLine.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (page.model) page.model.openVirare()
                    Row {
                        id: virareLine
                        spacing: 8
                        Image {
                            width: 20
                            height: 20
                            anchors.verticalCenter: parent.verticalCenter
                            source: "image://cli-icon/tile/virare/40"
                            sourceSize: Qt.size(40, 40)
                        }
                        Column {
                            spacing: 1
                            Text {
                                text: L10n.revision, L10n.text("virare")
                                color: VidavTheme.textPrimary
                            }
                            Text {
                                text: L10n.revision, L10n.text("virare_stub_link")
                                font.pixelSize: 11
                                color: SettingsInk.caption
                            }
                        }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "›"
                        font.pixelSize: 15
                        color: SettingsInk.caption
                        Accessible.ignored: true
                    }
                }

                Repeater {
                    model: page.model
                    delegate: Column {
                        id: entry
                        required property var model
                        width: rowsColumn.width
                        spacing: 6
                        AgentHookRow {
                            width: entry.width
                            agents: page.model
                            source: entry.model.source
                            name: entry.model.name
                            configPath: entry.model.configPath
                            exists: entry.model.exists
                            switchOn: entry.model.enabled
                            changing: entry.model.changing
                            statusLine: entry.model.statusLine
                            failure: entry.model.failure
                            codexEnable: entry.model.codexEnable
                            claude: entry.model.claude
                            hooksPresent: entry.model.hooksPresent
                            canRemoveHooks: entry.model.canRemoveHooks
                            showsHooksCaption: entry.model.showsHooksCaption
                            showsRemoveRetry: entry.model.showsRemoveRetry
                        }
                        // Codex runs our hooks only once the user trusted them in Codex: the row says
                        // where that stands and, when Codex's terminal is where to do it, how.
                        Column {
                            objectName: entry.model.codex ? "codexTrust" : ""
                            readonly property var trust: page.model ? page.model.codexTrust : null
                            visible: entry.model.codex && entry.model.enabled && trust !== null
                            x: 28
                            width: entry.width - 28
                            spacing: 4
                            CodexHookTrustSection {
                                width: parent.width
                                model: parent.trust
                            }
                            Text {
                                objectName: "codexTrustCaption"
                                visible: parent.trust !== null && parent.trust.showsTerminalCaption
                                width: parent.width
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                text: L10n.revision, L10n.text("codex_hooks_trust_caption")
                                font.pixelSize: 11
                                color: SettingsInk.caption
                            }
                        }
                        Loader {
                            active: entry.model.codex
                            visible: active
                            width: entry.width
                            sourceComponent: codexAdvanced
                        }
                    }
                }
            }
        }

        AgentsCustomCLIs {
            width: body.width
            agents: page.model
        }

        Text {
            text: L10n.revision, L10n.text("management")
            font.pixelSize: 13
            font.bold: true
            color: VidavTheme.textPrimary
        }
        Rectangle {
            width: body.width
            height: managementColumn.height + 16
            radius: 8
            color: VidavTheme.surfaceHover
            Column {
                id: managementColumn
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 8
                Row {
                    width: managementColumn.width
                    spacing: 8
                    Button {
                        objectName: "agentsReinstall"
                        width: (managementColumn.width - 8) / 2
                        text: L10n.revision, L10n.text("reinstall")
                        onClicked: page.model.reinstall()
                    }
                    Button {
                        id: uninstallButton
                        objectName: "agentsUninstall"
                        width: (managementColumn.width - 8) / 2
                        text: L10n.revision, L10n.text("uninstall")
                        palette.buttonText: SettingsInk.errorMark
                        onClicked: page.model.uninstall()
                    }
                }
                Row {
                    objectName: "agentsStatus"
                    visible: page.model !== null && page.model.statusMessage !== ""
                    width: managementColumn.width
                    spacing: 4
                    Text {
                        objectName: "agentsStatusMark"
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.model && page.model.statusIsError ? "✕" : "✓"
                        color: page.model && page.model.statusIsError ? SettingsInk.errorMark : SettingsInk.successMark
                        font.bold: true
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "agentsStatusText"
                        width: managementColumn.width - 20
                        text: page.model ? page.model.statusMessage : ""
                        Accessible.name: text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                }
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.revision, L10n.text("management_desc")
        }

        AgentsEventSettings {
            width: body.width
            agents: page.model
        }
    }

    Component {
        id: codexAdvanced
        Column {
            spacing: 4
            Text {
                objectName: "agentsCodexAdvanced"
                leftPadding: 28
                text: (page.model && page.model.codexAdvancedOpen ? "▾ " : "▸ ")
                      + (L10n.revision, L10n.text("creature_advanced_title"))
                color: VidavTheme.textPrimary
                Accessible.role: Accessible.Button
                Accessible.name: "Codex, " + (L10n.revision, L10n.text("creature_advanced_title"))
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.model.codexAdvancedOpen = !page.model.codexAdvancedOpen
                }
            }
            CodexAnswersRow {
                visible: page.model !== null && page.model.codexAdvancedOpen
                width: parent.width
                agents: page.model
            }
        }
    }
}
