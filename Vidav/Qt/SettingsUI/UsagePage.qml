import QtQuick
import QtQuick.Controls
import Vidav

/// The Usage page: the meters' switch, the Claude group (the account tag, the status-line bridge and the notes
/// under it), then one section per account with its tokens, limit windows, plan and the age of its reading.
/// Its model is made for each showing of the page; while it lives the limits timer keeps running.
Flickable {
    id: page
    objectName: "usagePage"
    property QtObject view
    property QtObject model: view ? view.newUsagePage(page) : null
    contentHeight: body.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Component.onCompleted: if (model) model.appeared()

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
    /// A switch with its two-line label; the switch shows `isOn` again after each flip, so a flip the model
    /// refused springs back.
    component SwitchRow: Item {
        id: switchRow
        property string title
        property string desc
        property bool isOn
        property alias switchName: toggle.objectName
        signal flipped(bool on)
        width: parent ? parent.width : 0
        implicitHeight: Math.max(labels.height, toggle.height)
        opacity: enabled ? 1 : 0.45
        Column {
            id: labels
            anchors.left: parent.left
            anchors.right: toggle.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: switchRow.title
                color: VidavTheme.textPrimary
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: switchRow.desc
                font.pixelSize: 11
                color: SettingsInk.caption
            }
        }
        Switch {
            id: toggle
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: switchRow.isOn
            Accessible.name: switchRow.title
            onToggled: {
                switchRow.flipped(checked)
                checked = Qt.binding(() => switchRow.isOn)
            }
        }
    }
    /// A title (with an optional line under it) and a value at the trailing edge.
    component LabelledRow: Item {
        id: labelled
        property string title
        property string subtitle
        default property alias value: valueSlot.data
        width: parent ? parent.width : 0
        implicitHeight: Math.max(titles.height, valueSlot.childrenRect.height)
        Column {
            id: titles
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                text: labelled.title
                textFormat: Text.PlainText
                color: VidavTheme.textPrimary
            }
            Text {
                visible: labelled.subtitle !== ""
                text: labelled.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: SettingsInk.caption
            }
        }
        Item {
            id: valueSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    component Caption: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: SettingsInk.caption
    }
    /// The rows of one account.
    component AccountRows: Column {
        id: accountRows
        property var rows
        width: parent ? parent.width : 0
        spacing: 10
        LabelledRow {
            visible: accountRows.rows.fiveHourTokens !== ""
            title: L10n.revision, L10n.text("usage_five_hours")
            subtitle: L10n.revision, L10n.text("usage_in_out")
            Text {
                objectName: "usageFiveHourTokens"
                text: accountRows.rows.fiveHourTokens
                font.family: "monospace"
                font.pixelSize: 12
                color: VidavTheme.textSecondary
            }
        }
        LabelledRow {
            visible: accountRows.rows.todayTokens !== ""
            title: L10n.revision, L10n.text("usage_today")
            subtitle: L10n.revision, L10n.text("usage_in_out")
            Text {
                text: accountRows.rows.todayTokens
                font.family: "monospace"
                font.pixelSize: 12
                color: VidavTheme.textSecondary
            }
        }
        Caption {
            objectName: "usageLimitsAbsent"
            visible: accountRows.rows.limitsAbsent !== ""
            text: accountRows.rows.limitsAbsent
        }
        Repeater {
            model: accountRows.rows.windows
            delegate: LabelledRow {
                required property var modelData
                objectName: "usageWindow-" + modelData.label
                title: modelData.label
                subtitle: modelData.resetText
                Row {
                    spacing: 10
                    ProgressBar {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 90
                        from: 0
                        to: 100
                        value: modelData.percent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 38
                        horizontalAlignment: Text.AlignRight
                        text: modelData.percentText
                        font.pixelSize: 12
                        color: VidavTheme.textSecondary
                    }
                }
            }
        }
        LabelledRow {
            visible: accountRows.rows.plan !== ""
            title: L10n.revision, L10n.text("usage_plan")
            Text {
                objectName: "usagePlan"
                text: accountRows.rows.plan
                color: VidavTheme.textSecondary
            }
        }
        Caption {
            objectName: "usageDataAsOf"
            visible: accountRows.rows.dataAsOf !== ""
            text: accountRows.rows.dataAsOf
        }
    }

    Column {
        id: body
        x: 20
        y: 16
        width: page.width - 40
        spacing: 10

        Box {
            SwitchRow {
                switchName: "showUsageStatsSwitch"
                title: L10n.revision, L10n.text("show_usage_stats")
                desc: L10n.revision, L10n.text("show_usage_stats_desc")
                isOn: page.model !== null && page.model.showUsageStats
                onFlipped: on => page.model.showUsageStats = on
            }
        }

        Header { text: L10n.revision, L10n.text("usage_group_claude") }
        Box {
            SwitchRow {
                switchName: "showAccountTagSwitch"
                title: L10n.revision, L10n.text("show_account_tag")
                desc: L10n.revision, L10n.text("show_account_tag_desc")
                isOn: page.model !== null && page.model.showAccountTag
                onFlipped: on => page.model.showAccountTag = on
            }
            SwitchRow {
                switchName: "usageBridgeSwitch"
                enabled: page.model !== null && page.model.claudeEnabled
                title: L10n.revision, L10n.text("usage_bridge_enabled")
                desc: L10n.revision, L10n.text("usage_bridge_desc")
                isOn: page.model !== null && page.model.usageBridgeEnabled
                onFlipped: on => page.model.setUsageBridgeEnabled(on)
            }
            Caption {
                objectName: "usageBridgeNeedsClaude"
                visible: page.model !== null && !page.model.claudeEnabled
                text: L10n.revision, L10n.text("usage_bridge_needs_claude")
            }
            SettingsFootnote {
                objectName: "usageStatusLineNote"
                width: parent.width
                visible: text !== ""
                text: page.model ? page.model.statusLineNote : ""
            }
            SettingsFootnote {
                objectName: "usageBridgeFailure"
                width: parent.width
                visible: text !== ""
                text: page.model ? page.model.failureNote : ""
            }
            Text {
                objectName: "usageNoAccounts"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                visible: text !== ""
                text: page.model ? page.model.noAccountsNote : ""
                color: SettingsInk.caption
            }
        }

        Repeater {
            model: page.model ? page.model.sections : []
            delegate: Column {
                id: section
                required property var modelData
                required property int index
                objectName: "usageSection-" + index
                width: body.width
                spacing: 6
                Header {
                    visible: section.modelData.groupTitle !== ""
                    text: section.modelData.groupTitle
                }
                Row {
                    visible: section.modelData.header !== ""
                    spacing: 6
                    MeterProviderMark {
                        objectName: "usageSectionMark"
                        anchors.verticalCenter: parent.verticalCenter
                        provider: section.modelData.provider
                        size: 14
                    }
                    Header {
                        objectName: "usageSectionTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.modelData.header
                    }
                }
                Box {
                    SettingsFootnote {
                        width: parent.width
                        visible: text !== ""
                        text: section.modelData.footnote
                    }
                    Loader {
                        width: parent.width
                        active: section.modelData.hasRows
                        visible: active
                        sourceComponent: AccountRows { rows: section.modelData.rows }
                    }
                }
            }
        }
    }
}
