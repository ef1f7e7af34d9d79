import QtQuick
import QtQuick.Controls
import Vidav

/// The Focus page: the status chips the filter row offers, the kinds of cards the focus switch keeps (the
/// last one on cannot be switched off) and how long archived sessions stay. Every control stores through the
/// page model at once and reads the model again afterwards.
Flickable {
    id: page
    objectName: "focusPage"
    property QtObject view
    property QtObject model: view ? view.newFocusPage(page) : null
    readonly property int rev: model ? model.revision : 0
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function switchOn(key) {
        return page.rev >= 0 && page.model ? page.model.isOn(key) : false
    }
    function switchEnabled(key) {
        return page.rev >= 0 && page.model ? page.model.isEnabled(key) : true
    }

    component KindSwitch: SettingsSwitchRow {
        id: kind
        property string key
        objectName: "focusSwitch-" + key
        isOn: page.switchOn(key)
        switchEnabled: page.switchEnabled(key)
        onFlipped: on => page.model.setOn(kind.key, on)
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        SettingsSectionHeader {
            width: body.width
            text: L10n.text("filter_row")
        }
        SettingsGroupBox {
            KindSwitch {
                key: "panelChipPending"
                title: L10n.text("show_chip_pending")
            }
            KindSwitch {
                key: "panelChipIdle"
                title: L10n.text("show_chip_idle")
            }
            KindSwitch {
                key: "panelChipDone"
                title: L10n.text("show_chip_done")
            }
            KindSwitch {
                key: "panelChipParked"
                title: L10n.text("show_chip_parked")
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.text("filter_row_fixed_desc")
        }

        SettingsSectionHeader {
            width: body.width
            text: L10n.text("focus_lens")
        }
        SettingsGroupBox {
            KindSwitch {
                key: "panelFocusShowsWorking"
                title: L10n.text("chip_working")
            }
            KindSwitch {
                key: "panelFocusShowsPending"
                title: L10n.text("chip_pending")
            }
            KindSwitch {
                key: "panelFocusShowsPriority"
                title: L10n.text("chip_parked")
            }
        }
        Column {
            width: body.width
            spacing: 2
            SettingsFootnote {
                width: parent.width
                text: L10n.text("focus_lens_desc")
            }
            SettingsFootnote {
                width: parent.width
                text: L10n.text("focus_at_least_one")
            }
        }

        SettingsSectionHeader {
            width: body.width
            text: L10n.text("archive_section")
        }
        SettingsGroupBox {
            SettingsPickerRow {
                objectName: "focusRetention"
                label: L10n.text("archive_retention")
                desc: L10n.text("archive_retention_desc")
                boxWidth: 130
                titles: page.model ? page.model.retentionTitles : []
                index: page.model ? page.model.retentionIndex : -1
                onChosen: index => page.model.chooseRetention(index)
            }
        }
    }
}
