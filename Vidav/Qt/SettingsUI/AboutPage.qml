import QtQuick
import QtQuick.Controls
import Vidav

/// The About page: the logo, name and version; the updater's controls (disabled where no updater runs), what's
/// new and this build's release notes; the usage-report switch; help links; the diagnostics export and the
/// acknowledgments; and Quit.
Flickable {
    id: page
    objectName: "aboutPage"
    property QtObject view
    property QtObject model: view ? view.newAboutPage(page) : null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        // Identity.
        Column {
            objectName: "aboutIdentity"
            width: body.width
            spacing: 10
            topPadding: 14
            bottomPadding: 14
            AppLogoView {
                objectName: "aboutLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                logoSize: 100
                showBackground: true
                orange: Qt.rgba(0.96, 0.65, 0.14, 1)
                width: implicitWidth
                height: implicitHeight
                Accessible.ignored: true
            }
            Text {
                objectName: "aboutProductName"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: "Quillmere"
                font.pixelSize: 26
                font.bold: true
                color: VidavTheme.textPrimary
            }
            Text {
                objectName: "aboutVersion"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: page.model ? page.model.versionLine : ""
                font.pixelSize: 13
                color: SettingsInk.caption
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.revision, L10n.text("about_desc1")
                font.pixelSize: 12
                color: SettingsInk.caption
            }
            SettingsFootnote {
                objectName: "aboutDisclaimer"
                width: parent.width
                topPadding: 4
                horizontalAlignment: Text.AlignHCenter
                text: L10n.revision, L10n.text("about_disclaimer")
            }
        }

        // Updates.
        SettingsSectionHeader {
            width: body.width
            text: L10n.revision, L10n.text("about_updates_section")
        }
        SettingsGroupBox {
            Item {
                objectName: "aboutCheckForUpdates"
                readonly property bool canCheck: page.model ? page.model.canCheckForUpdates : false
                width: parent.width
                height: 20
                enabled: canCheck
                opacity: canCheck ? 1 : 0.45
                Accessible.role: Accessible.Button
                Accessible.name: L10n.revision, L10n.text("check_for_updates")
                Row {
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize: Qt.size(28, 28)
                        source: "qrc:/symbols/arrow.down.circle.svg"
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: L10n.revision, L10n.text("check_for_updates")
                        color: VidavTheme.textPrimary
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.canCheck
                    cursorShape: parent.canCheck ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: page.model.checkForUpdates()
                }
            }
            SettingsSwitchRow {
                objectName: "aboutAutoCheck"
                title: L10n.revision, L10n.text("about_auto_check")
                isOn: page.model ? page.model.autoCheck : false
                switchEnabled: page.model ? page.model.autoCheckEnabled : false
                onFlipped: on => page.model.setAutoCheck(on)
            }
            AboutChevronRow {
                objectName: "aboutWhatsNew"
                visible: page.model ? page.model.whatsNewTitle.length > 0 : false
                title: page.model ? page.model.whatsNewTitle : ""
                onActivated: page.model.openWhatsNew()
            }
            AboutChevronRow {
                objectName: "aboutReleaseNotes"
                visible: page.model ? page.model.notesState === "present" : false
                title: L10n.revision, L10n.text("about_release_notes")
                onActivated: releaseNotesSheet.open()
            }
            Column {
                objectName: "aboutReleaseNotesPlain"
                visible: page.model ? page.model.notesState !== "present" : true
                width: parent.width
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: L10n.revision, L10n.text("about_release_notes")
                    color: VidavTheme.textPrimary
                }
                Text {
                    objectName: "aboutReleaseNotesNone"
                    visible: page.model ? page.model.notesState === "none" : false
                    textFormat: Text.PlainText
                    text: L10n.revision, L10n.text("about_release_notes_none")
                    font.pixelSize: 11
                    color: SettingsInk.caption
                }
            }
        }
        SettingsFootnote {
            objectName: "aboutUpdatesFooter"
            visible: text.length > 0
            width: body.width
            text: page.model ? page.model.updatesFooter : ""
        }

        // The usage report.
        SettingsGroupBox {
            visible: page.model ? page.model.offersUsageStatistics : false
            SettingsSwitchRow {
                objectName: "aboutShareUsage"
                title: L10n.revision, L10n.text("about_share_usage_stats")
                isOn: page.model ? page.model.shareUsageStatistics : false
                onFlipped: on => page.model.setShareUsageStatistics(on)
            }
        }
        SettingsFootnote {
            objectName: "aboutShareUsageFootnote"
            width: body.width
            font.italic: false
            text: L10n.revision, page.model ? page.model.usageStatisticsFootnote : ""
        }

        // Help.
        SettingsSectionHeader {
            visible: helpRows.count > 0
            width: body.width
            text: L10n.revision, L10n.text("about_help_section")
        }
        SettingsGroupBox {
            visible: helpRows.count > 0
            Repeater {
                id: helpRows
                model: page.model ? page.model.helpRows : []
                delegate: Item {
                    required property var modelData
                    objectName: "aboutHelp_" + modelData.id
                    width: parent.width
                    height: 20
                    Accessible.role: Accessible.Link
                    Accessible.name: modelData.title
                    Text {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.title
                        color: SettingsInk.link
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.trailing
                        color: SettingsInk.caption
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.model.openLink(modelData.url)
                    }
                }
            }
        }

        // Tools.
        SettingsGroupBox {
            Item {
                objectName: "aboutExportDiagnostics"
                width: parent.width
                height: exportLabel.height
                Accessible.role: Accessible.Button
                Accessible.name: L10n.revision, L10n.text("export_diagnostics")
                Column {
                    id: exportLabel
                    width: parent.width
                    spacing: 2
                    Row {
                        spacing: 6
                        Image {
                            width: 14
                            height: 14
                            anchors.verticalCenter: parent.verticalCenter
                            sourceSize: Qt.size(28, 28)
                            source: "qrc:/symbols/ladybug.svg"
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: L10n.revision, L10n.text("export_diagnostics")
                            color: VidavTheme.textPrimary
                        }
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: L10n.revision, L10n.text("export_diagnostics_desc")
                        font.pixelSize: 11
                        color: SettingsInk.caption
                    }
                    Text {
                        objectName: "aboutDiagnosticsSaved"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        visible: text !== ""
                        text: page.model && page.model.diagnostics ? page.model.diagnostics.savedText : ""
                        font.pixelSize: 11
                        color: SettingsInk.caption
                        Accessible.name: text
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.model.exportDiagnostics()
                }
            }
            AboutChevronRow {
                objectName: "aboutAcknowledgments"
                title: L10n.revision, L10n.text("acknowledgments")
                onActivated: {
                    acknowledgmentsSheet.notices = page.model.notices()
                    acknowledgmentsSheet.open()
                }
            }
        }

        // Quit.
        SettingsGroupBox {
            Item {
                objectName: "aboutQuit"
                width: parent.width
                height: 20
                Accessible.role: Accessible.Button
                Accessible.name: L10n.revision, L10n.text("about_quit")
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: L10n.revision, L10n.text("about_quit")
                    color: VidavTheme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.model.quit()
                }
            }
        }
    }

    ReleaseNotesSheet {
        id: releaseNotesSheet
        notes: page.model ? page.model.releaseNotes : ""
    }
    AcknowledgmentsSheet {
        id: acknowledgmentsSheet
    }
    Loader {
        active: page.model !== null && page.model.diagnostics !== null
        sourceComponent: DiagnosticsExportDialogs {
            model: page.model.diagnostics
        }
    }
}
