import QtQuick
import QtQuick.Controls
import Vidav

/// One listed host: name and target, the install spinner, the state, the last message, the folder filter
/// (stored only on Return) and the buttons. Everything shown comes from the hosts' model.
Column {
    id: row
    property string hostID
    property string name
    property string target
    property string status
    property bool failed
    property bool offersDisconnect
    property bool installing
    property string message
    property string cwdFilter
    property QtObject hosts
    objectName: "remoteHostRow-" + hostID
    spacing: 6
    topPadding: 4
    bottomPadding: 4

    // A new stored filter replaces whatever is typed; text left without Return goes with the row.
    onCwdFilterChanged: filterField.text = cwdFilter

    Item {
        width: row.width
        height: Math.max(titleColumn.height, installRow.height)
        Column {
            id: titleColumn
            spacing: 2
            Text {
                objectName: "remoteRowName"
                text: row.name
                textFormat: Text.PlainText
                color: VidavTheme.textPrimary
            }
            Text {
                objectName: "remoteRowTarget"
                text: row.target
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 11
                color: SettingsInk.caption
            }
        }
        Row {
            id: installRow
            objectName: "remoteRowInstalling"
            visible: row.installing
            anchors.right: parent.right
            spacing: 6
            // A small turning arc: the spinner beside the install's text, silent to accessibility.
            Item {
                objectName: "remoteRowSpinner"
                width: 12
                height: 12
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: SettingsInk.caption
                    opacity: 0.35
                }
                Rectangle {
                    width: 4
                    height: 4
                    radius: 2
                    x: (parent.width - width) / 2
                    color: VidavTheme.textPrimary
                }
                RotationAnimator on rotation {
                    running: row.installing
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
            Text {
                text: L10n.revision, L10n.text("remote_installing")
                font.pixelSize: 11
                color: SettingsInk.caption
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Text {
        objectName: "remoteRowStatus"
        // A failure's status can be a whole ssh error line, and it is said here only: wrapped, never cut.
        width: row.width
        wrapMode: Text.Wrap
        text: row.status
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: SettingsInk.caption
    }
    Text {
        objectName: "remoteRowMessage"
        visible: row.message !== ""
        width: row.width
        text: row.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 11
        color: SettingsInk.caption
    }
    TextField {
        id: filterField
        objectName: "remoteRowFilter"
        width: row.width
        text: row.cwdFilter
        placeholderText: L10n.revision, L10n.text("remote_cwd_filter_placeholder")
        font.family: "monospace"
        font.pixelSize: 11
        selectByMouse: true
        onAccepted: row.hosts.saveCwdFilter(row.hostID, text)
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Button {
            objectName: row.offersDisconnect ? "remoteRowDisconnect" : "remoteRowConnect"
            text: L10n.revision, L10n.text(row.offersDisconnect ? "remote_disconnect" : "remote_connect")
            onClicked: row.offersDisconnect ? row.hosts.disconnectHost(row.hostID) : row.hosts.connectHost(row.hostID)
        }
        Button {
            objectName: "remoteRowReconnect"
            text: L10n.revision, L10n.text("remote_reconnect")
            onClicked: row.hosts.reconnectHost(row.hostID)
        }
        Button {
            objectName: "remoteRowRemove"
            text: L10n.revision, L10n.text("remote_remove")
            onClicked: row.hosts.removeHost(row.hostID)
        }
    }
}
