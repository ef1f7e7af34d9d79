import QtQuick
import QtQuick.Controls
import Vidav

/// The Appearance page: the zidize's density with a live miniature of the real panel over the desktop
/// picture, the live sample card, the panel's size and the zidize's width and height with what each card
/// shows, and the size and length of card text. Every control stores its setting through the page model at
/// once and reads the model again afterwards.
Flickable {
    id: page
    objectName: "appearancePage"
    property QtObject view
    property QtObject model: null
    readonly property int rev: model ? model.revision : 0
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Component.onCompleted: model = view ? view.newAppearancePage(page) : null

    function switchOn(key) {
        return page.rev, page.model ? page.model.isOn(key) : false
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
    component Label2: Column {
        id: label2
        property string title
        property string desc
        spacing: 2
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: label2.title
            color: VidavTheme.textPrimary
        }
        Text {
            visible: label2.desc.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: label2.desc
            font.pixelSize: 11
            color: SettingsInk.caption
        }
    }
    component SwitchRow: Item {
        id: switchRow
        property string key
        property string title
        property string desc
        objectName: "appearanceRow-" + key
        width: parent ? parent.width : 0
        height: Math.max(switchTexts.height, rowSwitch.height)
        Label2 {
            id: switchTexts
            anchors.left: parent.left
            anchors.right: rowSwitch.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            title: switchRow.title
            desc: switchRow.desc
        }
        Switch {
            id: rowSwitch
            objectName: "appearanceSwitch-" + switchRow.key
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
    component Picker: Item {
        id: picker
        property string title
        property string desc
        property var titles: []
        property int index: -1
        property int boxWidth: 190
        signal chosen(int index)
        width: parent ? parent.width : 0
        height: Math.max(pickerLabel.height, pickerBox.height)
        Label2 {
            id: pickerLabel
            anchors.left: parent.left
            anchors.right: pickerBox.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            title: picker.title
            desc: picker.desc
        }
        ComboBox {
            id: pickerBox
            objectName: picker.objectName + "Box"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: picker.boxWidth
            model: picker.titles
            displayText: picker.index < 0 || picker.index >= picker.titles.length ? "" : picker.titles[picker.index]
            currentIndex: picker.index
            onCountChanged: currentIndex = Qt.binding(() => picker.index)
            Accessible.name: picker.title
            onActivated: chosen => {
                picker.chosen(chosen)
                currentIndex = Qt.binding(() => picker.index)
            }
        }
    }
    // One choice of the density: a small static pill, the title and the description; the selected one
    // carries the accent border.
    component Candidate: Rectangle {
        id: candidate
        property bool detailed
        readonly property bool selected: page.model !== null && page.model.detailed === detailed
        objectName: detailed ? "densityDetailed" : "densityClean"
        width: (densityRow.width - 10) / 2
        readonly property real contentHeight: candidateColumn.height + 20
        height: densityRow.tallest
        radius: 10
        color: SettingsInk.windowBackground
        border.width: selected ? 2 : 1
        border.color: selected ? VidavTheme.interactive : VidavTheme.hairlineCrisp
        Behavior on border.width {
            NumberAnimation { duration: page.model ? page.model.animationMilliseconds : 250; easing.type: Easing.InOutQuad }
        }
        Accessible.role: Accessible.Button
        Accessible.name: candidateTitle.text
        Accessible.description: candidateDesc.text
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.onPressAction: page.model.chooseDetailed(candidate.detailed)
        Column {
            id: candidateColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8
            // The static pill.
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 110
                height: 26
                radius: 13
                color: VidavTheme.surface
                Accessible.ignored: true
                Row {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Rectangle {
                        width: 6
                        height: 6
                        radius: 3
                        color: VidavTheme.working
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        visible: candidate.detailed
                        width: 24
                        height: 3
                        radius: 1.5
                        color: VidavTheme.textTertiary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: "3"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: VidavTheme.textSecondary
                }
            }
            Text {
                id: candidateTitle
                objectName: candidate.objectName + "Title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: candidate.detailed ? L10n.text("pill_density_detailed") : L10n.text("pill_density_clean")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: VidavTheme.textPrimary
            }
            Text {
                id: candidateDesc
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                text: candidate.detailed ? L10n.text("pill_density_detailed_desc") : L10n.text("pill_density_clean_desc")
                font.pixelSize: 11
                color: SettingsInk.caption
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: page.model.chooseDetailed(candidate.detailed)
        }
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        // 1: the density, with the live miniature over the desktop picture
        Header {
            text: L10n.text("pill_density_section")
        }
        Box {
            Item {
                id: strip
                objectName: "densityStrip"
                width: parent.width
                height: 88
                clip: true
                Accessible.role: Accessible.Graphic
                Accessible.name: L10n.text("pill_density_preview_label")
                NotchPreviewWallpaper {
                    objectName: "densityWallpaper"
                    anchors.fill: parent
                    cornerRadius: 14
                }
                Item {
                    id: miniature
                    objectName: "densityMiniature"
                    readonly property real shrink: (page.rev, page.model ? page.model.stripScale(strip.width) : 1)
                    width: strip.width / shrink
                    height: strip.height / shrink
                    x: (strip.width - width) / 2
                    transformOrigin: Item.Top
                    scale: shrink
                    enabled: false
                    Accessible.ignored: true
                    Loader {
                        anchors.fill: parent
                        active: page.model !== null && page.model.panelModel !== null
                        sourceComponent: PanelView {
                            objectName: "densityPanel"
                            model: page.model.panelModel
                        }
                    }
                }
            }
            Row {
                id: densityRow
                width: parent.width
                spacing: 10
                readonly property real tallest: Math.max(clean.contentHeight, detailedCard.contentHeight)
                Candidate { id: clean; detailed: false }
                Candidate { id: detailedCard; detailed: true }
            }
        }

        // 2: the sample card
        Header {
            text: L10n.text("preview")
        }
        Box {
            AppearancePreview {
                width: parent.width
                model: page.model
            }
        }

        // 3: the panel
        Header {
            text: L10n.text("panel")
        }
        Box {
            Picker {
                objectName: "maxVisibleSessions"
                title: L10n.text("max_visible_sessions")
                desc: L10n.text("max_visible_sessions_desc")
                titles: page.model ? page.model.visibleSessionTitles : []
                index: page.model ? page.model.visibleSessionsIndex : -1
                onChosen: index => page.model.chooseVisibleSessions(index)
            }
            Column {
                width: parent.width
                spacing: 4
                Label2 {
                    width: parent.width
                    title: L10n.text("collapsed_width_scale")
                    desc: L10n.text("collapsed_width_scale_desc")
                }
                Item {
                    width: parent.width
                    height: widthSlider.height
                    Slider {
                        id: widthSlider
                        objectName: "widthScaleSlider"
                        anchors.left: parent.left
                        anchors.right: widthValue.left
                        anchors.rightMargin: 8
                        from: 50
                        to: 150
                        value: page.model ? page.model.widthScale : 100
                        Accessible.name: L10n.text("collapsed_width_scale")
                        onMoved: {
                            page.model.moveWidthScale(value)
                            value = Qt.binding(() => page.model ? page.model.widthScale : 100)
                        }
                    }
                    Text {
                        id: widthValue
                        objectName: "widthScaleValue"
                        width: 40
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: page.model ? page.model.widthScaleText : ""
                        color: VidavTheme.textSecondary
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 4
                Picker {
                    objectName: "notchHeightMode"
                    title: L10n.text("notch_height_mode")
                    desc: L10n.text("notch_height_mode_desc")
                    titles: page.model ? page.model.heightModeTitles : []
                    index: page.model ? page.model.heightModeIndex : 0
                    onChosen: index => page.model.chooseHeightMode(index)
                }
                Item {
                    objectName: "customHeightRow"
                    visible: page.model !== null && page.model.showsCustomHeight
                    width: parent.width
                    height: customLabel.height
                    Text {
                        id: customLabel
                        text: L10n.text("custom_notch_height")
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        objectName: "customHeightValue"
                        anchors.right: parent.right
                        text: page.model ? page.model.customHeightText : ""
                        color: VidavTheme.textSecondary
                    }
                }
                Slider {
                    id: heightSlider
                    objectName: "customHeightSlider"
                    visible: page.model !== null && page.model.showsCustomHeight
                    width: parent.width
                    from: 15
                    to: 60
                    value: page.model ? page.model.customHeight : 37
                    Accessible.name: L10n.text("custom_notch_height")
                    onMoved: {
                        page.model.moveCustomHeight(value)
                        value = Qt.binding(() => page.model ? page.model.customHeight : 37)
                    }
                }
            }
            SwitchRow {
                key: "showModelTag"
                title: L10n.text("show_model_tag")
            }
            SwitchRow {
                key: "showTimeTag"
                title: L10n.text("show_time_tag")
            }
            SwitchRow {
                key: "showSubagentsBox"
                title: L10n.text("show_subagents_box")
                desc: L10n.text("show_subagents_box_desc")
            }
            SwitchRow {
                key: "subDotsUnderCreature"
                title: L10n.text("show_sub_dots_under")
                desc: L10n.text("show_sub_dots_under_desc")
            }
            SwitchRow {
                key: "stageNiche"
                title: L10n.text("show_stage_niche")
            }
        }

        // 4: the content
        Header {
            text: L10n.text("content")
        }
        Box {
            Picker {
                objectName: "contentFontSize"
                title: L10n.text("content_font_size")
                titles: page.model ? page.model.fontSizeTitles : []
                index: page.model ? page.model.fontSizeIndex : -1
                onChosen: index => page.model.chooseFontSize(index)
            }
            Picker {
                objectName: "aiMessageLines"
                title: L10n.text("ai_reply_lines")
                titles: page.model ? page.model.lineTitles : []
                index: page.model ? page.model.lineIndex : -1
                onChosen: index => page.model.chooseLines(index)
            }
            SwitchRow {
                key: "showDeveloperDetails"
                title: L10n.text("show_developer_details")
                desc: L10n.text("show_developer_details_desc")
            }
        }
    }
}
