import QtQuick
import QtQuick.Controls
import Vidav

/// The page of Virare and the desktop chat app, shown for both their pages: Virare's master row and its note,
/// the chat app's master row with the permission hint, the Virare card's chips, the ask chime, and both
/// mascot picks. Every control stores through the page model at once and reads the model again afterwards;
/// the model is made for each showing of the page, which is when the master rows look again.
Flickable {
    id: page
    objectName: "virarePage"
    property QtObject view
    property QtObject model: null
    readonly property int rev: model ? model.revision : 0
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Component.onCompleted: model = view ? view.newVirarePage(page) : null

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
    component Footnote: SettingsFootnote {
        width: parent ? parent.width : 0
        Accessible.name: text
    }
    // An agent's master row: its tile, its title, and its switch while the app is installed, else
    // "Not detected".
    component MasterRow: Item {
        id: master
        property string source
        property string title
        property bool exists
        property bool isOn
        signal flipped(bool on)
        width: parent ? parent.width : 0
        height: Math.max(masterTile.height, masterTitle.height, masterSwitch.height)
        Image {
            id: masterTile
            width: 20
            height: 20
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            source: "image://cli-icon/tile/" + master.source + "/40"
            sourceSize: Qt.size(40, 40)
            Accessible.ignored: true
        }
        Text {
            id: masterTitle
            anchors.left: masterTile.right
            anchors.leftMargin: 8
            anchors.right: master.exists ? masterSwitch.left : notDetected.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: master.title
            color: VidavTheme.textPrimary
        }
        Switch {
            id: masterSwitch
            objectName: master.source + "MasterSwitch"
            visible: master.exists
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: master.isOn
            Accessible.name: master.title
            onToggled: {
                master.flipped(checked)
                checked = Qt.binding(() => master.isOn)
            }
        }
        Text {
            id: notDetected
            objectName: master.source + "MasterNotDetected"
            visible: !master.exists
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: page.text("not_detected")
            font.pixelSize: 11
            color: SettingsInk.caption
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    component SwitchRow: Item {
        id: switchRow
        property string key
        property string title
        width: parent ? parent.width : 0
        height: Math.max(switchTitle.height, rowSwitch.height)
        Text {
            id: switchTitle
            anchors.left: parent.left
            anchors.right: rowSwitch.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: switchRow.title
            color: VidavTheme.textPrimary
        }
        Switch {
            id: rowSwitch
            objectName: "virareSwitch-" + switchRow.key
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
    // A mascot pick: a picker of the rows the model lists, or, while a rule the picker cannot say is in
    // force, the note that names where that rule is edited.
    component PickRow: Item {
        id: pick
        property string source
        property var row: ({})
        readonly property var options: row.options || []
        readonly property bool showsNote: row.showsNote === true
        objectName: "virarePick-" + source
        width: parent ? parent.width : 0
        height: Math.max(pickLabel.height, showsNote ? pickNote.height : pickBox.height)
        Text {
            id: pickLabel
            anchors.left: parent.left
            anchors.right: pick.showsNote ? pickNote.left : pickBox.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: pick.row.label || ""
            color: VidavTheme.textPrimary
        }
        Text {
            id: pickNote
            objectName: "virarePickNote"
            visible: pick.showsNote
            width: Math.min(implicitWidth, pick.width * 0.55)
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: pick.row.note || ""
            font.pixelSize: 11
            color: SettingsInk.caption
            Accessible.name: text
        }
        ComboBox {
            id: pickBox
            objectName: "virarePickBox"
            visible: !pick.showsNote
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 210
            model: pick.options
            textRole: "title"
            // A stored species no row holds selects nothing, and the page does not correct it.
            displayText: pick.row.index >= 0 && pick.row.index < pick.options.length
                         ? pick.options[pick.row.index].title : ""
            currentIndex: pick.row.index
            onCountChanged: currentIndex = Qt.binding(() => pick.row.index)
            Accessible.name: pick.row.label || ""
            // What a screen reader reads after the label: the row chosen now.
            Accessible.description: displayText
            // A collection's title stands over its species, set apart and never chosen.
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: modelData.header ? "virarePickGroup" : "virarePickOption-" + modelData.tag
                width: pickBox.popup.width
                text: modelData.title
                enabled: !modelData.header
                font.bold: modelData.header
                leftPadding: modelData.header ? 8 : 20
                highlighted: pickBox.highlightedIndex === index
            }
            onActivated: chosen => {
                page.model.choosePick(pick.source, chosen)
                currentIndex = Qt.binding(() => pick.row.index)
            }
        }
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        // 1: Virare's master row, with its note whatever the switch says.
        Box {
            MasterRow {
                source: "virare"
                title: page.text("virare_master")
                exists: page.rev, page.model ? page.model.virareExists : false
                isOn: page.rev, page.model ? page.model.virareEnabled : false
                onFlipped: on => page.model.virareEnabled = on
            }
            Footnote {
                objectName: "virareMasterNote"
                text: page.text("virare_master_note")
            }
        }

        // 2: The chat app's master row, with the permission hint while it is missing.
        Box {
            MasterRow {
                source: "claudechat"
                title: page.text("claudechat_master")
                exists: page.rev, page.model ? page.model.chatExists : false
                isOn: page.rev, page.model ? page.model.chatEnabled : false
                onFlipped: on => page.model.chatEnabled = on
            }
            Column {
                objectName: "claudechatAccessibilityHint"
                visible: page.rev, page.model ? page.model.showsChatHint : false
                width: parent.width
                spacing: 6
                Footnote {
                    text: page.text("claudechat_accessibility_hint")
                }
                Button {
                    objectName: "claudechatAccessibilityOpen"
                    text: page.text("claudechat_accessibility_open")
                    font.pixelSize: 11
                    padding: 4
                    Accessible.name: text
                    onClicked: page.model.requestAccess()
                }
            }
        }

        // 3: How the Virare card shows its chips.
        Header {
            text: page.text("virare_card_title")
        }
        Box {
            SwitchRow {
                key: "virareCardFollowsAppearance"
                title: page.text("virare_follow_appearance")
            }
            SwitchRow {
                visible: page.rev, page.model ? page.model.showsCardTagSwitches : false
                key: "virareShowModelTag"
                title: page.text("virare_show_model_tag")
            }
            SwitchRow {
                visible: page.rev, page.model ? page.model.showsCardTagSwitches : false
                key: "virareShowTimeTag"
                title: page.text("virare_show_time_tag")
            }
        }

        // 4: The chime of a Virare question.
        Header {
            text: page.text("virare_chime_title")
        }
        Box {
            SwitchRow {
                key: "virareChimeFollowsSound"
                title: page.text("virare_follow_sound")
            }
            SwitchRow {
                visible: page.rev, page.model ? page.model.showsAskChimeSwitch : false
                key: "virareAskChime"
                title: page.text("virare_ask_chime")
            }
            Footnote {
                objectName: "virareAskChimeNote"
                visible: page.rev, page.model ? page.model.showsAskChimeSwitch : false
                text: page.text("virare_ask_chime_desc")
            }
        }

        // 5: The mascots of both kinds of cards.
        Header {
            text: page.text("virare_creature_title")
        }
        Box {
            PickRow {
                source: "virare"
                row: page.rev, page.model ? page.model.virarePick : ({})
            }
            PickRow {
                source: "claudechat"
                row: page.rev, page.model ? page.model.chatPick : ({})
            }
        }
        Footnote {
            objectName: "virareCreatureCaveat"
            text: page.text("virare_creature_caveat")
        }
    }
}
