import QtQuick
import QtQuick.Controls
import Vidav

/// The Remote page: the listed hosts, each in its row, then the form that adds one. The form's values are
/// this page's own and start empty each time the page is built; Add never connects.
Flickable {
    id: page
    objectName: "remotePage"
    property QtObject model
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    function formValues() {
        return {
            name: nameField.text, host: hostField.text, user: userField.text, port: portField.text,
            identityFile: identityField.text, authSocket: authSocketField.text, cwdFilter: cwdFilterField.text,
            autoConnect: autoConnectSwitch.checked
        }
    }
    function clearForm() {
        for (const field of [nameField, hostField, userField, portField, identityField, authSocketField,
                             cwdFilterField])
            field.text = ""
        autoConnectSwitch.checked = false
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        Text {
            objectName: "remotePageTitle"
            text: L10n.revision, L10n.text("remote_hosts")
            font.pixelSize: 13
            font.bold: true
            color: VidavTheme.textPrimary
        }
        Rectangle {
            width: body.width
            height: hostsColumn.height + 16
            radius: 8
            color: VidavTheme.surfaceHover
            Column {
                id: hostsColumn
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 8
                Text {
                    objectName: "remoteHostsEmpty"
                    visible: !page.model || page.model.count === 0
                    width: hostsColumn.width
                    wrapMode: Text.Wrap
                    text: L10n.revision, L10n.text("remote_hosts_empty")
                    color: SettingsInk.caption
                }
                Repeater {
                    model: page.model
                    delegate: RemoteHostRow {
                        required property var model
                        width: hostsColumn.width
                        hosts: page.model
                        hostID: model.hostID
                        name: model.name
                        target: model.target
                        status: model.status
                        failed: model.failed
                        offersDisconnect: model.offersDisconnect
                        installing: model.installing
                        message: model.message
                        cwdFilter: model.cwdFilter
                    }
                }
            }
        }

        Text {
            text: L10n.revision, L10n.text("add_remote_host")
            font.pixelSize: 13
            font.bold: true
            color: VidavTheme.textPrimary
        }
        Rectangle {
            width: body.width
            height: formColumn.height + 16
            radius: 8
            color: VidavTheme.surfaceHover
            Column {
                id: formColumn
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 6
                RemoteFormField { id: nameField; objectName: "remoteField-name"; title: "remote_name" }
                RemoteFormField { id: hostField; objectName: "remoteField-host"; title: "remote_host" }
                RemoteFormField { id: userField; objectName: "remoteField-user"; title: "remote_user" }
                RemoteFormField { id: portField; objectName: "remoteField-port"; title: "remote_port" }
                RemoteFormField { id: identityField; objectName: "remoteField-identityFile"; title: "remote_identity" }
                RemoteFormField {
                    id: authSocketField
                    objectName: "remoteField-authSocket"
                    title: "remote_auth_socket"
                    placeholder: "remote_auth_socket_placeholder"
                }
                RemoteFormField {
                    id: cwdFilterField
                    objectName: "remoteField-cwdFilter"
                    title: "remote_cwd_filter"
                    placeholder: "remote_cwd_filter_placeholder"
                }
                Text {
                    width: formColumn.width
                    wrapMode: Text.Wrap
                    text: L10n.revision, L10n.text("remote_cwd_filter_hint")
                    font.pixelSize: 11
                    color: SettingsInk.caption
                }
                Row {
                    width: formColumn.width
                    spacing: 8
                    Column {
                        width: formColumn.width - autoConnectSwitch.width - 8
                        Text {
                            text: L10n.revision, L10n.text("remote_auto_connect")
                            color: VidavTheme.textPrimary
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: L10n.revision, L10n.text("remote_auto_connect_desc")
                            font.pixelSize: 11
                            color: SettingsInk.caption
                        }
                    }
                    Switch {
                        id: autoConnectSwitch
                        objectName: "remoteAutoConnect"
                    }
                }
                Button {
                    id: addButton
                    objectName: "remoteAddButton"
                    text: L10n.revision, L10n.text("remote_add_button")
                    // Read through every field, so the check follows each keystroke.
                    enabled: page.model !== null && (nameField.text, hostField.text, userField.text,
                                                     page.model.canAdd(page.formValues()))
                    onClicked: {
                        if (page.model.add(page.formValues()))
                            page.clearForm()
                    }
                }
            }
        }
        SettingsFootnote {
            width: body.width
            text: L10n.revision, L10n.text("remote_hint")
        }
    }
}
