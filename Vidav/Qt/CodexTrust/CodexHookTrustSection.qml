// The Codex agent row's hook-trust part on the settings page: the one-line trust state, then the prompt in
// the settings look.
import QtQuick
import Vidav

Column {
    id: section
    /// A CodexHookTrust adapter; without one the section shows nothing.
    property var model: null
    readonly property bool hasModel: model !== null && model !== undefined

    spacing: 4

    Text {
        objectName: "stateLine"
        width: section.width
        visible: section.hasModel && section.model.showsStateLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: SettingsInk.caption
        font.pixelSize: 11
        text: L10n.revision, !section.hasModel || section.model.stateLineKey === "" ? "" : L10n.text(section.model.stateLineKey)
    }
    Item {
        visible: section.hasModel && section.model.presentation !== ""
        width: section.width
        height: prompt.implicitHeight + 2
        CodexTrustPromptView {
            id: prompt
            objectName: "trustPrompt"
            y: 2
            width: parent.width
            look: "settings"
            presentation: section.hasModel ? section.model.presentation : ""
            promptFailed: section.hasModel && section.model.promptFailed
            failureNoteKey: section.hasModel ? section.model.failureNoteKey : ""
            onAllow: section.model.allow()
            onNotNow: section.model.notNow()
            onReopen: section.model.reopen()
        }
    }
}
