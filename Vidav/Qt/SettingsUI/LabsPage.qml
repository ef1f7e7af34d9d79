import QtQuick
import QtQuick.Controls
import Vidav

/// The Labs page: whether software updates include betas. Without an updater the switch shows the stored
/// choice and cannot change, over the note that this build cannot check for updates.
Flickable {
    id: page
    objectName: "labsPage"
    property QtObject view
    property QtObject model: view ? view.newLabsPage(page) : null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        SettingsSectionHeader {
            width: body.width
            text: L10n.text("labs_updates_section")
        }
        SettingsGroupBox {
            SettingsSwitchRow {
                objectName: "labsBetaUpdates"
                title: L10n.text("labs_beta_updates")
                desc: L10n.text("labs_beta_updates_desc")
                isOn: page.model ? page.model.betaUpdates : false
                switchEnabled: page.model ? page.model.canChange : false
                onFlipped: on => page.model.setBetaUpdates(on)
            }
            SettingsFootnote {
                objectName: "labsUnavailable"
                visible: page.model ? !page.model.canChange : true
                width: parent.width
                text: L10n.text("labs_beta_unavailable")
                Accessible.name: text
            }
        }
    }
}
