import QtQuick
import QtQuick.Controls
import Vidav

/// The Shortcuts page: the master switch, then one row per action with the note on the queue. Its model is
/// made for each showing of the page and goes with it, and with it any recording and its key filter.
Flickable {
    id: page
    objectName: "shortcutsPage"
    property QtObject view
    // Made as the page is, so its controls start in their stored state rather than sliding into it.
    property QtObject model: view ? view.newShortcutsPage(page) : null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    component Box: Rectangle {
        default property alias content: inner.data
        width: body.width
        height: inner.height + 16
        radius: 8
        color: VidavTheme.surfaceHover
        Column {
            id: inner
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 10
        }
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        Box {
            Item {
                width: parent.width
                height: Math.max(enabledLabel.height, enabledSwitch.height)
                Column {
                    id: enabledLabel
                    width: parent.width - enabledSwitch.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.revision, L10n.text("shortcuts_enabled")
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.revision, L10n.text("shortcuts_enabled_desc")
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                }
                Switch {
                    id: enabledSwitch
                    objectName: "shortcutsEnabledSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: L10n.revision, L10n.text("shortcuts_enabled")
                    checked: page.model !== null && page.model.shortcutsEnabled
                    onToggled: {
                        page.model.shortcutsEnabled = checked
                        checked = Qt.binding(() => page.model !== null && page.model.shortcutsEnabled)
                    }
                }
            }
        }

        Box {
            Repeater {
                model: page.model ? page.model.rows : []
                delegate: ShortcutRow {
                    required property var modelData
                    objectName: "shortcutRow-" + modelData.identity
                    width: parent ? parent.width : 0
                    shortcuts: page.model
                    entry: modelData
                    // The master switch off dims every row and takes its clicks.
                    enabled: page.model !== null && page.model.shortcutsEnabled
                    opacity: enabled ? 1 : 0.4
                }
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.revision, L10n.text("shortcuts_queue_note")
        }
    }
}
