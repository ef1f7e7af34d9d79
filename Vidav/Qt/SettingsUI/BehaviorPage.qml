import QtQuick
import QtQuick.Controls
import Vidav

/// The Behavior page: showing and hiding (five behaviour switches with their miniatures, the outside click,
/// the haptic intensity while haptics are on), the sessions' clean-up, decay and rotation, the conversation
/// preview, and the hidden folders, automated runs and returning sessions with their live counts. Every
/// control stores its setting through the page model at once and reads the model again afterwards.
Flickable {
    id: page
    objectName: "behaviorPage"
    property QtObject view
    property QtObject model: null
    readonly property int rev: model ? model.revision : 0
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Component.onCompleted: model = view ? view.newBehaviorPage(page) : null

    function switchOn(key) {
        return page.rev, page.model ? page.model.isOn(key) : false
    }
    function text(key) {
        return L10n.revision, L10n.text(key)
    }

    component Header: Text {
        font.pixelSize: 13
        font.bold: true
        color: VidavTheme.textPrimary
    }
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
    component Caption: Text {
        width: parent ? parent.width : 0
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: SettingsInk.caption
    }
    component SwitchRow: Item {
        id: switchRow
        property string key
        property string title
        property string desc
        width: parent ? parent.width : 0
        height: Math.max(switchTexts.height, rowSwitch.height)
        Column {
            id: switchTexts
            anchors.left: parent.left
            anchors.right: rowSwitch.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: switchRow.title
                color: VidavTheme.textPrimary
            }
            Text {
                visible: switchRow.desc.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: switchRow.desc
                font.pixelSize: 11
                color: SettingsInk.caption
            }
        }
        Switch {
            id: rowSwitch
            objectName: "behaviorSwitch-" + switchRow.key
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: page.switchOn(switchRow.key)
            Accessible.name: switchRow.title
            onToggled: {
                page.model.setOn(switchRow.key, checked)
                checked = Qt.binding(() => page.switchOn(switchRow.key))
            }
        }
    }
    component BehaviourRow: BehaviorToggleRow {
        id: behaviour
        property string key
        objectName: "behaviorRow-" + key
        width: parent ? parent.width : 0
        isOn: page.switchOn(key)
        reduceMotion: page.model ? page.model.reduceMotion : false
        onFlipped: value => page.model.setOn(behaviour.key, value)
    }
    component Picker: Item {
        id: picker
        property string label
        property var titles: []
        property int index: -1
        property int boxWidth: 170
        signal chosen(int index)
        width: parent ? parent.width : 0
        height: Math.max(pickerLabel.height, pickerBox.height)
        Text {
            id: pickerLabel
            anchors.left: parent.left
            anchors.right: pickerBox.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: picker.label
            color: VidavTheme.textPrimary
        }
        ComboBox {
            id: pickerBox
            objectName: picker.objectName + "Box"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: picker.boxWidth
            model: picker.titles
            // A stored value no option offers selects nothing: the text shown is the model's choice, whatever
            // the box selects of its own accord when it is given its options.
            displayText: picker.index < 0 || picker.index >= picker.titles.length ? "" : picker.titles[picker.index]
            currentIndex: picker.index
            onCountChanged: currentIndex = Qt.binding(() => picker.index)
            Accessible.name: picker.label
            onActivated: chosen => {
                picker.chosen(chosen)
                currentIndex = Qt.binding(() => picker.index)
            }
        }
    }
    component SliderRow: Item {
        id: sliderRow
        property string label
        property real from
        property real to
        property real value
        property string valueText
        signal moved(real value)
        width: parent ? parent.width : 0
        height: Math.max(sliderLabel.height, rowSlider.height)
        Text {
            id: sliderLabel
            width: 150
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: sliderRow.label
            color: VidavTheme.textPrimary
        }
        Slider {
            id: rowSlider
            objectName: sliderRow.objectName + "Slider"
            anchors.left: sliderLabel.right
            anchors.leftMargin: 8
            anchors.right: sliderValue.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            from: sliderRow.from
            to: sliderRow.to
            value: sliderRow.value
            Accessible.name: sliderRow.label
            onMoved: {
                sliderRow.moved(value)
                value = Qt.binding(() => sliderRow.value)
            }
        }
        Text {
            id: sliderValue
            objectName: sliderRow.objectName + "Value"
            width: 44
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: sliderRow.valueText
            color: VidavTheme.textSecondary
        }
    }
    component CleanupGroup: Column {
        id: group
        property string picker
        width: parent ? parent.width : 0
        spacing: 4
        Picker {
            objectName: "cleanupPicker-" + group.picker
            label: page.rev, page.model ? page.model.pickerLabel(group.picker) : ""
            titles: page.rev, page.model ? page.model.pickerTitles(group.picker) : []
            index: page.rev, page.model ? page.model.pickerIndex(group.picker) : -1
            onChosen: index => page.model.choosePicker(group.picker, index)
        }
        Column {
            objectName: "cleanupEditor-" + group.picker
            visible: page.rev, page.model ? page.model.editorShown(group.picker) : false
            width: group.width
            spacing: 4
            Item {
                width: parent.width
                height: customLabel.height
                Accessible.ignored: true
                Text {
                    id: customLabel
                    text: page.text("custom_cleanup_duration")
                    color: VidavTheme.textPrimary
                    Accessible.ignored: true
                }
                Text {
                    objectName: "cleanupReadout-" + group.picker
                    anchors.right: parent.right
                    text: page.rev, page.model ? page.model.readout(group.picker) : ""
                    color: VidavTheme.textSecondary
                    Accessible.ignored: true
                }
            }
            Slider {
                id: hours
                objectName: "cleanupSlider-" + group.picker
                width: parent.width
                from: 1
                to: 168
                value: page.rev, page.model ? page.model.stagedHours(group.picker) : 168
                Accessible.name: page.rev, page.model ? page.model.pickerLabel(group.picker) : ""
                Accessible.description: page.rev, page.model ? page.model.readout(group.picker) : ""
                onPressedChanged: page.model.setSliderEditing(group.picker, pressed)
                onMoved: {
                    page.model.moveSlider(group.picker, value)
                    value = Qt.binding(() => (page.rev, page.model ? page.model.stagedHours(group.picker) : 168))
                }
            }
        }
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        // 1: Showing and hiding
        Header {
            text: page.text("display_section")
        }
        Box {
            BehaviourRow {
                key: "hideInFullscreen"
                title: page.text("hide_in_fullscreen")
                animation: "hideFullscreen"
            }
            BehaviourRow {
                key: "hideWhenNoSession"
                title: page.text("hide_when_no_session")
                desc: page.text("hide_when_no_session_desc")
                animation: "hideNoSession"
            }
            BehaviourRow {
                key: "collapseOnMouseLeave"
                title: page.text("collapse_on_mouse_leave")
                animation: "collapseMouseLeave"
            }
            SwitchRow {
                key: "dismissOnOutsideClick"
                title: page.text("dismiss_on_outside_click")
                desc: page.text("dismiss_on_outside_click_desc")
            }
            BehaviourRow {
                key: "autoCollapseAfterSessionJump"
                title: page.text("auto_collapse_after_session_jump")
                animation: "clickJumpCollapse"
            }
            BehaviourRow {
                key: "hapticOnHover"
                title: page.text("haptic_on_hover")
                desc: page.text("haptic_on_hover_desc")
                animation: "hapticHover"
            }
            // The intensity, a segmented row: the stored one is the segment shown pressed, none for a value
            // no segment offers.
            Item {
                objectName: "hapticIntensity"
                visible: page.model ? page.model.showsHapticIntensity : false
                width: parent ? parent.width : 0
                height: segments.height
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.text("haptic_intensity")
                    color: VidavTheme.textPrimary
                }
                Row {
                    id: segments
                    anchors.right: parent.right
                    spacing: 2
                    Repeater {
                        model: page.model ? page.model.hapticIntensityTitles : []
                        delegate: Button {
                            required property string modelData
                            required property int index
                            objectName: "hapticIntensitySegment-" + index
                            width: 76
                            text: modelData
                            checkable: true
                            checked: page.model ? page.model.hapticIntensityIndex === index : false
                            Accessible.name: page.text("haptic_intensity") + " " + modelData
                            onClicked: {
                                page.model.chooseHapticIntensity(index)
                                checked = Qt.binding(() => page.model ? page.model.hapticIntensityIndex === index : false)
                            }
                        }
                    }
                }
            }
        }

        // 2: Sessions
        Header {
            text: page.text("sessions")
        }
        Box {
            CleanupGroup {
                picker: "idle"
            }
            CleanupGroup {
                picker: "decay"
            }
            Picker {
                objectName: "rotationInterval"
                label: page.text("rotation_interval")
                titles: page.model ? page.model.rotationTitles : []
                index: page.model ? page.model.rotationIndex : -1
                onChosen: index => page.model.chooseRotation(index)
            }
        }
        SettingsFootnote {
            width: body.width
            text: page.text("session_cleanup_floor_desc")
        }

        // 3: Conversation preview
        Header {
            text: page.text("conversation_well_section")
        }
        Box {
            SwitchRow {
                key: "conversationWellEnabled"
                title: page.text("conversation_well_enabled")
                desc: page.text("conversation_well_enabled_desc")
            }
            SwitchRow {
                visible: page.model ? page.model.showsPreviewRows : false
                key: "conversationWellOnAskRows"
                title: page.text("conversation_well_askrows")
            }
            SliderRow {
                objectName: "previewHeight"
                visible: page.model ? page.model.showsPreviewRows : false
                label: page.text("conversation_well_height")
                from: 100
                to: 300
                value: page.model ? page.model.previewHeight : 140
                valueText: page.model ? page.model.previewHeightText : ""
                onMoved: value => page.model.movePreviewHeight(value)
            }
            SwitchRow {
                visible: page.model ? page.model.showsPreviewRows : false
                key: "conversationWellHover"
                title: page.text("conversation_well_hover")
                desc: page.text("conversation_well_hover_desc")
            }
            SliderRow {
                objectName: "hoverDelay"
                visible: page.model ? page.model.showsDwell : false
                label: page.text("conversation_well_dwell")
                from: 0.2
                to: 2.0
                value: page.model ? page.model.hoverDelay : 1.5
                valueText: page.model ? page.model.hoverDelayText : ""
                onMoved: value => page.model.moveHoverDelay(value)
            }
        }

        // 4: Hidden sessions
        Header {
            text: page.text("hidden_sessions_section")
        }
        Box {
            Repeater {
                model: page.model ? page.model.patternRows : []
                delegate: Item {
                    id: patternRow
                    required property var modelData
                    objectName: "hiddenPattern-" + modelData.pattern
                    width: parent ? parent.width : 0
                    height: Math.max(patternText.height, removeButton.height)
                    Text {
                        id: patternText
                        anchors.left: parent.left
                        anchors.right: matches.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        text: patternRow.modelData.pattern
                        Accessible.name: text
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        id: matches
                        objectName: "hiddenPatternMatches"
                        anchors.right: removeButton.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: patternRow.modelData.matches
                        Accessible.name: text
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                    ToolButton {
                        id: removeButton
                        objectName: "hiddenPatternRemove"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        flat: true
                        implicitWidth: 22
                        implicitHeight: 22
                        contentItem: Item {
                            Rectangle {
                                anchors.centerIn: parent
                                width: 14
                                height: 14
                                radius: 7
                                color: VidavTheme.textSecondary
                                Text {
                                    anchors.centerIn: parent
                                    text: "\u2715"
                                    font.pixelSize: 8
                                    font.bold: true
                                    color: SettingsInk.windowBackground
                                }
                            }
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: page.text("remove")
                        Accessible.name: page.text("remove") + " " + patternRow.modelData.pattern
                        onClicked: page.model.remove(patternRow.modelData.pattern)
                    }
                }
            }
            Caption {
                objectName: "hiddenPatternsNone"
                visible: page.model ? page.model.patternRows.length === 0 : true
                text: page.text("hidden_sessions_none")
            }
            Item {
                width: parent.width
                height: Math.max(draftField.height, addButton.height)
                TextField {
                    id: draftField
                    objectName: "hiddenPatternDraft"
                    anchors.left: parent.left
                    anchors.right: addButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: page.text("hidden_sessions_add")
                    Accessible.name: page.text("hidden_sessions_add")
                    text: page.model ? page.model.draft : ""
                    onTextEdited: {
                        page.model.draft = text
                        text = Qt.binding(() => page.model ? page.model.draft : "")
                    }
                    onAccepted: page.model.add()
                }
                Button {
                    id: addButton
                    objectName: "hiddenPatternAdd"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.text("add")
                    enabled: page.model ? page.model.canAdd : false
                    onClicked: page.model.add()
                }
            }
        }
        Caption {
            text: page.text("hidden_sessions_desc")
        }

        // 5: Automated runs
        Header {
            text: page.text("headless_runs_section")
        }
        Box {
            Item {
                width: parent.width
                height: Math.max(headlessTexts.height, headlessSwitch.height)
                Column {
                    id: headlessTexts
                    anchors.left: parent.left
                    anchors.right: headlessSwitch.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.text("headless_runs_show")
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.text("headless_runs_show_desc")
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                }
                Switch {
                    id: headlessSwitch
                    objectName: "headlessRunsSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: page.model ? page.model.showHeadlessRuns : false
                    Accessible.name: page.text("headless_runs_show")
                    onToggled: {
                        page.model.setShowHeadlessRuns(checked)
                        checked = Qt.binding(() => page.model ? page.model.showHeadlessRuns : false)
                    }
                }
            }
            Caption {
                objectName: "headlessRunsStatus"
                text: page.model ? page.model.headlessStatus : page.text("headless_runs_hidden_none")
            }
        }

        // 6: Returning sessions
        Header {
            text: page.text("returning_sessions_section")
        }
        Box {
            Item {
                width: parent.width
                height: Math.max(returnTexts.height, returnBox.height)
                Column {
                    id: returnTexts
                    anchors.left: parent.left
                    anchors.right: returnBox.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.text("returning_sessions_window")
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.text("returning_sessions_window_desc")
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                }
                ComboBox {
                    id: returnBox
                    objectName: "returnWindowBox"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 130
                    model: page.model ? page.model.returnWindowTitles : []
                    readonly property int chosen: page.model ? page.model.returnWindowIndex : -1
                    displayText: chosen < 0 || chosen >= count ? "" : textAt(chosen)
                    currentIndex: chosen
                    onCountChanged: currentIndex = Qt.binding(() => chosen)
                    Accessible.name: page.text("returning_sessions_window")
                    onActivated: index => {
                        page.model.chooseReturnWindow(index)
                        currentIndex = Qt.binding(() => chosen)
                    }
                }
            }
            Caption {
                objectName: "returningStatus"
                text: page.model ? page.model.returningStatus : page.text("returning_sessions_hidden_none")
            }
        }
    }
}
