import QtQuick
import QtQuick.Controls
import Vidav

/// The Notifications page: when the panel opens by itself, the follow-up reminder, and when all sound is
/// muted (quiet hours and the mute scenes) with what keeps the application quiet right now. Every control
/// stores through the page model at once and reads the model again afterwards; each showing reads the
/// do-not-disturb source and the quiet reasons afresh.
Flickable {
    id: page
    objectName: "notificationsPage"
    property QtObject view
    property QtObject model: view ? view.newNotificationsPage(page) : null
    readonly property int rev: model ? model.revision : 0
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Component.onCompleted: if (model) model.appeared()

    function switchOn(key) {
        return page.rev >= 0 && page.model ? page.model.isOn(key) : false
    }

    component StoredSwitch: SettingsSwitchRow {
        id: stored
        property string key
        objectName: "notificationsSwitch-" + key
        isOn: page.switchOn(key)
        onFlipped: on => page.model.setOn(stored.key, on)
    }
    // An hour and a minute field of one quiet-hours end; the stored minutes are read again after each edit.
    component TimeField: Row {
        id: field
        property string key
        property string label
        readonly property int storedHour: page.rev >= 0 && page.model ? page.model.hour(key) : 0
        readonly property int storedMinute: page.rev >= 0 && page.model ? page.model.minute(key) : 0
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: field.label
            color: VidavTheme.textPrimary
        }
        SpinBox {
            id: hourBox
            objectName: "quietTime-" + field.key + "-hour"
            from: 0
            to: 23
            width: 72
            value: field.storedHour
            textFromValue: (value, locale) => String(value).padStart(2, "0")
            Accessible.name: field.label
            onValueModified: {
                page.model.setTime(field.key, value, minuteBox.value)
                value = Qt.binding(() => field.storedHour)
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ":"
            color: VidavTheme.textPrimary
        }
        SpinBox {
            id: minuteBox
            objectName: "quietTime-" + field.key + "-minute"
            from: 0
            to: 59
            width: 72
            value: field.storedMinute
            textFromValue: (value, locale) => String(value).padStart(2, "0")
            Accessible.name: field.label
            onValueModified: {
                page.model.setTime(field.key, hourBox.value, value)
                value = Qt.binding(() => field.storedMinute)
            }
        }
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        // 1: Opening the panel
        SettingsSectionHeader {
            width: body.width
            text: L10n.text("reveal_section")
        }
        SettingsGroupBox {
            BehaviorToggleRow {
                objectName: "notificationsSmartSuppress"
                width: parent ? parent.width : 0
                title: L10n.text("smart_suppress")
                animation: "smartSuppress"
                isOn: page.switchOn("smartSuppress")
                reduceMotion: page.model ? page.model.reduceMotion : false
                onFlipped: on => page.model.setOn("smartSuppress", on)
            }
            StoredSwitch {
                key: "autoOpenOnQuestion"
                title: L10n.text("auto_open_on_question")
                desc: L10n.text("auto_open_on_question_desc")
            }
            SettingsPickerRow {
                objectName: "notificationsCompletion"
                label: L10n.text("completion_notification")
                boxWidth: 230
                titles: page.model ? page.model.completionTitles : []
                index: page.model ? page.model.completionIndex : -1
                onChosen: index => page.model.chooseCompletion(index)
            }
        }

        // 2: Follow-up reminder
        SettingsSectionHeader {
            width: body.width
            text: L10n.text("reminder_section")
        }
        SettingsGroupBox {
            SettingsPickerRow {
                objectName: "notificationsReminder"
                label: L10n.text("reminder_delay")
                desc: L10n.text("reminder_delay_desc")
                boxWidth: 120
                titles: page.model ? page.model.reminderTitles : []
                index: page.model ? page.model.reminderIndex : -1
                onChosen: index => page.model.chooseReminder(index)
            }
            Item {
                objectName: "notificationsReminderInclude"
                visible: page.model ? page.model.showsReminderInclude : false
                width: parent ? parent.width : 0
                height: includes.height
                Text {
                    id: includeLabel
                    anchors.left: parent.left
                    anchors.top: parent.top
                    width: Math.min(implicitWidth, parent.width / 3)
                    wrapMode: Text.Wrap
                    text: L10n.text("reminder_include")
                    color: VidavTheme.textPrimary
                }
                Column {
                    id: includes
                    anchors.left: includeLabel.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    spacing: 4
                    StoredSwitch {
                        key: "reminderIncludeNeedsYou"
                        title: L10n.text("reminder_include_needs_you")
                    }
                    StoredSwitch {
                        key: "reminderIncludeCompleted"
                        title: L10n.text("reminder_include_completed")
                    }
                }
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.text("reminder_delay_note")
        }

        // 3: Mute when
        SettingsSectionHeader {
            width: body.width
            text: L10n.text("quiet_scenes_section")
        }
        SettingsGroupBox {
            StoredSwitch {
                key: "quietHoursEnabled"
                title: L10n.text("quiet_hours")
            }
            Column {
                objectName: "quietHoursTimes"
                visible: page.model ? page.model.showsQuietHoursTimes : false
                width: parent ? parent.width : 0
                spacing: 4
                // The two ends side by side, or one above the other where the window is narrow.
                Flow {
                    width: parent.width
                    spacing: 16
                    TimeField {
                        key: "quietHoursStart"
                        label: L10n.text("quiet_hours_start")
                    }
                    TimeField {
                        key: "quietHoursEnd"
                        label: L10n.text("quiet_hours_end")
                    }
                }
                SettingsFootnote {
                    width: parent.width
                    text: L10n.text("quiet_hours_desc")
                }
            }
            StoredSwitch {
                key: "quietWhileFocus"
                title: L10n.text("quiet_while_focus")
            }
            SettingsFootnote {
                objectName: "quietFocusAccessNote"
                visible: page.model ? page.model.showsFocusAccessNote : true
                width: parent ? parent.width : 0
                text: page.model ? page.model.focusAccessNote : L10n.text("quiet_while_focus_needs_access")
                Accessible.name: text
            }
            StoredSwitch {
                key: "quietWhileScreenLocked"
                title: L10n.text("quiet_while_screen_locked")
            }
            StoredSwitch {
                key: "quietWhileScreenShared"
                title: L10n.text("quiet_while_screen_shared")
            }
            SettingsFootnote {
                objectName: "quietScreenSharedNote"
                width: parent ? parent.width : 0
                text: page.model ? page.model.screenSharedNote : L10n.text("quiet_while_screen_shared_guess_only")
                Accessible.name: text
            }
        }
        Column {
            width: body.width
            spacing: 6
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: SettingsInk.caption
                text: L10n.text("quiet_scenes_desc")
            }
            Text {
                objectName: "quietNow"
                visible: text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: VidavTheme.textPrimary
                text: page.model ? page.model.quietNow : ""
                Accessible.name: text
            }
        }
    }
}
