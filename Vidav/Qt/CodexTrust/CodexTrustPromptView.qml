// The hook-trust prompt in one of two looks: "settings" (small platform buttons, the primary one highlighted,
// Allow… a flat link) or "panel" (machined keys, Allow… a plain key). It holds no state; its host passes what
// the model presents and wires the three actions.
import QtQuick
import QtQuick.Controls
import Vidav

Column {
    id: view
    /// "settings" or "panel".
    property string look: "settings"
    /// "prompt", "asking", "declined", "granted" or "" (nothing).
    property string presentation: ""
    property bool promptFailed: false
    /// The failed grant's note key; "" for none.
    property string failureNoteKey: ""
    signal allow()
    signal notNow()
    signal reopen()

    readonly property bool panelLook: look === "panel"
    readonly property string title: L10n.revision, L10n.text("codex_trust_title")

    spacing: 6

    component Line: Text {
        /// "title", "detail" or "hint".
        property string role: "detail"
        width: view.width
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: view.panelLook ? (role === "title" ? VidavTheme.textPrimary : VidavTheme.textSecondary)
                              : (role === "title" ? VidavTheme.textPrimary : SettingsInk.caption)
        font: view.panelLook ? VidavTheme.font(role === "hint" ? "placeholder" : "body")
                             : Qt.font({pointSize: role === "title" ? 12 : 11, bold: role === "title",
                                        italic: role === "hint"})
    }

    component TrustButton: Item {
        id: trustButton
        property string key
        property bool primary: false
        property bool link: false
        signal pressed()
        readonly property string label: L10n.revision, L10n.text(key)
        readonly property string accessibleName: label + " · " + view.title
        implicitWidth: view.panelLook ? machined.implicitWidth : platform.implicitWidth
        implicitHeight: view.panelLook ? machined.implicitHeight : platform.implicitHeight
        MachinedKey {
            id: machined
            objectName: "machinedKey"
            visible: view.panelLook
            label: trustButton.label
            primary: trustButton.primary
            Accessible.name: trustButton.accessibleName
            onClicked: trustButton.pressed()
        }
        Button {
            id: platform
            objectName: "platformButton"
            visible: !view.panelLook
            text: trustButton.label
            highlighted: trustButton.primary
            flat: trustButton.link
            font.pointSize: 11
            padding: trustButton.link ? 0 : 6
            Accessible.name: trustButton.accessibleName
            onClicked: trustButton.pressed()
        }
    }

    Line {
        objectName: "askingLine"
        visible: view.presentation === "asking"
        text: L10n.revision, L10n.text("codex_trust_asking")
    }
    Line {
        objectName: "doneLine"
        visible: view.presentation === "granted"
        text: L10n.revision, L10n.text("codex_trust_done")
    }
    Line {
        objectName: "declinedLine"
        visible: view.presentation === "declined"
        text: L10n.revision, L10n.text("codex_trust_declined_note")
    }
    TrustButton {
        objectName: "allowAgainButton"
        visible: view.presentation === "declined"
        key: "codex_trust_allow_again"
        link: true
        onPressed: view.reopen()
    }
    Line {
        objectName: "titleLine"
        visible: view.presentation === "prompt"
        role: "title"
        text: view.title
        Accessible.role: Accessible.Heading
    }
    Line {
        objectName: "descLine"
        visible: view.presentation === "prompt"
        text: L10n.revision, L10n.text("codex_trust_desc")
    }
    Line {
        objectName: "scopeLine"
        visible: view.presentation === "prompt"
        role: "hint"
        text: L10n.revision, L10n.text("codex_trust_scope_note")
    }
    Item {
        visible: view.presentation === "prompt"
        width: buttons.implicitWidth
        height: buttons.implicitHeight + 2
        Row {
            id: buttons
            y: 2
            spacing: 8
            TrustButton {
                objectName: "notNowButton"
                anchors.verticalCenter: parent.verticalCenter
                key: "codex_trust_not_now"
                onPressed: view.notNow()
            }
            TrustButton {
                objectName: "allowButton"
                anchors.verticalCenter: parent.verticalCenter
                key: "codex_trust_allow"
                primary: true
                onPressed: view.allow()
            }
        }
    }
    Line {
        objectName: "failureNoteLine"
        visible: view.presentation === "prompt" && view.promptFailed && view.failureNoteKey !== ""
        text: L10n.revision, view.failureNoteKey === "" ? "" : L10n.text(view.failureNoteKey)
    }
    Line {
        objectName: "stepsLine"
        visible: view.presentation === "prompt" && view.promptFailed
        role: "hint"
        text: L10n.revision, L10n.text("codex_trust_steps_hint")
    }
    Line {
        objectName: "noHooksLine"
        visible: view.presentation === "prompt" && view.promptFailed
        role: "hint"
        text: L10n.revision, L10n.text("codex_trust_no_hooks_hint")
    }
}
