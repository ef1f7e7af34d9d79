import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vidav

/// The Sound page: the master switch with the volume, then, while sound is on, the Sessions, Interaction and
/// System rows and the jingle picker. Its model is made for each showing of the page.
Flickable {
    id: page
    objectName: "soundPage"
    property QtObject view
    // Made as the page is, so its controls start in their stored state rather than sliding into it.
    property QtObject model: view ? view.newSoundPage(page) : null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    readonly property bool soundOn: model !== null && model.soundEnabled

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
    component Rows: Repeater {
        property string section
        model: page.model ? page.model.rows.filter(row => row.section === section) : []
        delegate: SoundEventRow {
            required property var modelData
            objectName: "soundRow-" + modelData.soundName
            width: parent ? parent.width : 0
            sounds: page.model
            entry: modelData
            onChooseFile: {
                fileDialog.soundName = modelData.soundName
                fileDialog.title = L10n.text("choose_sound_file")
                fileDialog.open()
            }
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
                height: soundSwitch.height
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.revision, L10n.text("enable_sound")
                    color: VidavTheme.textPrimary
                }
                Switch {
                    id: soundSwitch
                    objectName: "soundEnabledSwitch"
                    anchors.right: parent.right
                    Accessible.name: L10n.revision, L10n.text("enable_sound")
                    checked: page.soundOn
                    onToggled: {
                        page.model.soundEnabled = checked
                        checked = Qt.binding(() => page.soundOn)
                    }
                }
            }
            Row {
                objectName: "soundVolumeLine"
                visible: page.soundOn
                width: parent.width
                spacing: 8
                Text {
                    id: volumeLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.revision, L10n.text("volume")
                    color: VidavTheme.textPrimary
                }
                TintedSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    side: 10
                    symbol: "speaker.fill"
                    tint: VidavTheme.textSecondary
                }
                Slider {
                    id: volumeSlider
                    objectName: "soundVolumeSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - volumeLabel.width - volumeText.width - 60
                    from: 0
                    to: 100
                    stepSize: 5
                    snapMode: Slider.SnapAlways
                    value: page.model ? page.model.volume : 50
                    Accessible.name: L10n.revision, L10n.text("volume")
                    onMoved: {
                        page.model.setVolume(value)
                        value = Qt.binding(() => page.model ? page.model.volume : 50)
                    }
                }
                TintedSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    side: 10
                    symbol: "speaker.wave.3.fill"
                    tint: VidavTheme.textSecondary
                }
                Text {
                    id: volumeText
                    objectName: "soundVolumeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    horizontalAlignment: Text.AlignRight
                    text: page.model ? page.model.volumeText : ""
                    font.pixelSize: 12
                    color: VidavTheme.textSecondary
                }
            }
        }

        Header {
            visible: page.soundOn
            text: L10n.revision, L10n.text("sessions")
        }
        Box {
            visible: page.soundOn
            Rows { section: "sessions" }
        }
        Header {
            visible: page.soundOn
            text: L10n.revision, L10n.text("interaction")
        }
        Box {
            visible: page.soundOn
            Rows { section: "interaction" }
        }
        Header {
            visible: page.soundOn
            text: L10n.revision, L10n.text("system_section")
        }
        Box {
            objectName: "soundSystemSection"
            visible: page.soundOn
            Rows { section: "system" }
            Item {
                width: parent.width
                height: Math.max(jingleLabel.height, jingleBox.height)
                Column {
                    id: jingleLabel
                    width: parent.width - jingleBox.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.revision, L10n.text("boot_sound_choice")
                        color: VidavTheme.textPrimary
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.revision, L10n.text("boot_sound_choice_desc")
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                }
                ComboBox {
                    id: jingleBox
                    objectName: "soundJinglePicker"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 160
                    model: page.model ? page.model.jingles : []
                    textRole: "title"
                    displayText: currentIndex < 0 ? "" : currentText
                    currentIndex: page.model ? page.model.chosenJingleIndex : -1
                    Accessible.name: L10n.revision, L10n.text("boot_sound_choice")
                    delegate: ItemDelegate {
                        required property var modelData
                        required property int index
                        objectName: "soundJingleOption-" + modelData.value
                        width: jingleBox.width
                        text: modelData.title
                        highlighted: jingleBox.highlightedIndex === index
                    }
                    onActivated: index => {
                        page.model.chooseJingle(page.model.jingles[index].value)
                        currentIndex = Qt.binding(() => page.model ? page.model.chosenJingleIndex : -1)
                    }
                }
            }
            SettingsFootnote {
                objectName: "soundBootCustomNote"
                visible: page.model !== null && page.model.showsBootCustomNote
                width: parent.width
                text: L10n.revision, L10n.text("boot_sound_custom_note")
            }
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "soundFileDialog"
        property string soundName
        fileMode: FileDialog.OpenFile
        nameFilters: page.model ? page.model.audioNameFilters : []
        onAccepted: page.model.chooseCustomFile(soundName, selectedFile)
    }
}
