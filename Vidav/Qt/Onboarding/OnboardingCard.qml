// The first-run card: the connected agents, the Codex switch with its error, trust prompt or "Connected",
// the usage bridge's switch with its notes, the notes and the two buttons. Every value and decision comes
// from its model; the card only lays them out. Escape calls "done" unless Codex is changing.
import QtQuick
import QtQuick.Controls
import Vidav

Item {
    id: card
    property var model
    readonly property int revision: L10n.revision
    function text(key) { return card.revision, L10n.text(key) }

    implicitHeight: face.height + 40

    Shortcut {
        sequence: "Escape"
        enabled: card.model.escapeEnabled
        onActivated: card.model.escape()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: card.model.buttonsEnabled
        onActivated: card.model.done()
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: VidavTheme.panelTop }
            GradientStop { position: 1; color: VidavTheme.panelBottom }
        }
    }

    // Assistive technology hears each announcement through this hidden alert line.
    Text {
        objectName: "onboardingAnnouncement"
        visible: false
        text: card.model.announcement
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    component Note: Text {
        property string role: "placeholder"
        width: column.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: VidavTheme.textSecondary
        font: VidavTheme.font(role)
    }

    component CardSwitch: PanelSwitch {
        seatWidth: 54
        seatHeight: 24
    }

    Rectangle {
        id: face
        objectName: "onboardingCardFace"
        x: 20; y: 20
        width: card.width - 40
        height: column.implicitHeight + 36
        radius: 12
        color: VidavTheme.cardFace
        border.color: VidavTheme.cardEdge
        border.width: 1

        Column {
            id: column
            x: 18; y: 18
            width: face.width - 36
            spacing: 16

            Column {
                width: column.width
                spacing: 8
                Text {
                    objectName: "onboardingTitle"
                    text: card.text("onboarding_title")
                    color: VidavTheme.textPrimary
                    font: VidavTheme.font("cardTitle")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Note { role: "body"; text: card.text("onboarding_intro") }
            }

            Note {
                objectName: "onboardingEmpty"
                visible: card.model.agents.length === 0
                text: card.text("onboarding_empty")
            }

            ScrollView {
                id: list
                objectName: "onboardingAgentList"
                visible: card.model.agents.length > 0
                width: column.width
                height: card.model.listHeight
                clip: true
                enabled: true
                ScrollBar.vertical.policy: card.model.scrollInventory ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                Column {
                    width: list.width
                    Repeater {
                        model: card.model.agents
                        delegate: Item {
                            objectName: "agentRow_" + modelData.source
                            width: list.width
                            height: 32
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.name + " " + card.text("onboarding_connected")
                            Text {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.name
                                color: VidavTheme.textSecondary
                                font: VidavTheme.font("body")
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.text("onboarding_connected")
                                color: VidavTheme.textPrimary
                                font: VidavTheme.font("caption")
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                color: VidavTheme.hairline
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "onboardingCodex"
                visible: card.model.hasCodex
                width: column.width
                spacing: 8
                Item {
                    width: column.width
                    height: codexSwitch.height
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Codex"
                        color: VidavTheme.textPrimary
                        font: VidavTheme.font("body")
                    }
                    Text {
                        objectName: "codexCaption"
                        anchors.right: codexSwitch.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.text(card.model.codexCaptionKey)
                        color: VidavTheme.textSecondary
                        font: VidavTheme.font("caption")
                    }
                    CardSwitch {
                        id: codexSwitch
                        objectName: "codexSwitch"
                        anchors.right: parent.right
                        checked: card.model.codexEnabled
                        enabled: card.model.codexSwitchEnabled
                        accessibleName: "Codex · " + card.text("onboarding_activate")
                        onToggled: card.model.setCodexEnabled(!checked)
                    }
                }
                Note {
                    objectName: "codexError"
                    visible: card.model.codexBelow === "error"
                    role: "body"
                    color: VidavTheme.alert
                    text: card.text(card.model.codexErrorKey)
                }
                CodexTrustPromptView {
                    objectName: "codexTrustPrompt"
                    visible: card.model.codexBelow === "trustPrompt"
                    width: column.width
                    look: "panel"
                    presentation: card.model.trustPresentation
                    promptFailed: card.model.trustFailed
                    failureNoteKey: card.model.trustFailureNoteKey
                    onAllow: card.model.allowTrust()
                    onNotNow: card.model.declineTrust()
                    onReopen: card.model.reopenTrust()
                }
                Text {
                    objectName: "codexConnected"
                    visible: card.model.codexBelow === "connected"
                    text: card.text(card.model.codexConnectedKey)
                    color: VidavTheme.textPrimary
                    font: VidavTheme.font("caption")
                }
            }

            Column {
                objectName: "onboardingUsage"
                visible: card.model.hasUsageBridge
                width: column.width
                spacing: 6
                Item {
                    width: column.width
                    height: Math.max(usageSwitch.height, usageLabel.implicitHeight)
                    Text {
                        id: usageLabel
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - usageSwitch.width - usageCaption.implicitWidth - 24
                        wrapMode: Text.Wrap
                        text: card.text("usage_bridge_enabled")
                        color: VidavTheme.textPrimary
                        font: VidavTheme.font("body")
                    }
                    Text {
                        id: usageCaption
                        anchors.right: usageSwitch.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.text("onboarding_activate")
                        color: VidavTheme.textSecondary
                        font: VidavTheme.font("caption")
                    }
                    CardSwitch {
                        id: usageSwitch
                        objectName: "usageSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: card.model.usageEnabled
                        enabled: card.model.usageSwitchEnabled
                        accessibleName: card.text("usage_bridge_enabled") + " · " + card.text("onboarding_activate")
                        onToggled: card.model.setUsageBridgeEnabled(!checked)
                    }
                }
                Note { text: card.text("onboarding_usage_bridge_desc") }
                Note {
                    objectName: "statusLineNote"
                    visible: card.model.statusLineNoteKey !== ""
                    text: visible ? card.text(card.model.statusLineNoteKey) : ""
                }
                Note {
                    objectName: "usageFailure"
                    visible: card.model.usageFailureKey !== ""
                    role: "body"
                    color: VidavTheme.alert
                    text: visible ? card.text(card.model.usageFailureKey) : ""
                }
            }

            Rectangle { width: column.width; height: 1; color: VidavTheme.hairline }

            Note { objectName: "automationNote"; text: card.text("onboarding_automation_note") }

            Row {
                anchors.right: parent.right
                spacing: 10
                MachinedKey {
                    objectName: "openAgentsButton"
                    label: card.text("onboarding_open_agents")
                    enabled: card.model.buttonsEnabled
                    opacity: enabled ? 1 : 0.45
                    Accessible.name: label
                    onClicked: card.model.openAgents()
                }
                MachinedKey {
                    objectName: "doneButton"
                    label: card.text("onboarding_done")
                    enabled: card.model.buttonsEnabled
                    opacity: enabled ? 1 : 0.45
                    Accessible.name: label
                    onClicked: card.model.done()
                }
            }
        }
    }
}
