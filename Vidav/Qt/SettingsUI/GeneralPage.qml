import QtQuick
import QtQuick.Controls
import Vidav

/// The General page: the language, launch at login and the display, then whether the zidize may be dragged
/// along the top edge and whether it keeps clear of other icons there. Every control stores through the page
/// model at once and reads the model again afterwards.
Flickable {
    id: page
    objectName: "generalPage"
    property QtObject view
    // Made as the page is, so its controls start in their stored state rather than sliding into it.
    property QtObject model: view ? view.newGeneralPage(page) : null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        SettingsGroupBox {
            SettingsPickerRow {
                objectName: "generalLanguage"
                label: L10n.text("language")
                titles: page.model ? page.model.languageTitles : []
                index: page.model ? page.model.languageIndex : -1
                onChosen: index => page.model.chooseLanguage(index)
            }
            SettingsSwitchRow {
                objectName: "generalLaunchAtLogin"
                title: L10n.text("launch_at_login")
                isOn: page.model ? page.model.launchAtLogin : false
                onFlipped: on => page.model.setLaunchAtLogin(on)
            }
            SettingsPickerRow {
                objectName: "generalDisplay"
                label: L10n.text("display")
                titles: page.model ? page.model.displayTitles : []
                index: page.model ? page.model.displayIndex : -1
                onChosen: index => page.model.chooseDisplay(index)
            }
        }

        SettingsGroupBox {
            SettingsSwitchRow {
                objectName: "generalHorizontalDrag"
                title: L10n.text("allow_horizontal_drag")
                isOn: page.model ? page.model.allowHorizontalDrag : false
                onFlipped: on => page.model.setAllowHorizontalDrag(on)
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.text("allow_horizontal_drag_desc")
        }

        SettingsGroupBox {
            SettingsSwitchRow {
                objectName: "generalAvoidIcons"
                title: L10n.text("avoid_menu_bar_icons")
                isOn: page.model ? page.model.avoidMenuBarIcons : true
                onFlipped: on => page.model.setAvoidMenuBarIcons(on)
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.text("avoid_menu_bar_icons_desc")
        }
    }
}
