import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vidav

/// The settings window: the sidebar (search, the pages in their groups, the mascot menu at its foot) beside
/// the selected page under its header. Everything it shows comes from its view model.
Window {
    id: window
    required property QtObject view
    color: SettingsInk.windowBackground

    Rectangle {
        id: sidebar
        objectName: "settingsSidebar"
        width: 200
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        color: SettingsInk.sidebarBackground

        TextField {
            id: search
            objectName: "settingsSearchField"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 10
            placeholderText: window.view.searchPlaceholder
            placeholderTextColor: SettingsInk.caption
            color: VidavTheme.textPrimary
            font.pixelSize: 13
            background: Rectangle {
                radius: 6
                color: VidavTheme.surfaceHover
                border.color: search.activeFocus ? VidavTheme.focusRing : VidavTheme.hairlineCrisp
            }
            onTextEdited: window.view.searchText = text
        }

        Flickable {
            id: list
            objectName: "settingsSidebarList"
            anchors.top: search.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: foot.top
            clip: true
            contentHeight: groupsColumn.height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: groupsColumn
                width: list.width
                spacing: 12
                Repeater {
                    model: window.view.groups
                    delegate: Column {
                        required property var modelData
                        width: groupsColumn.width
                        spacing: 2
                        Repeater {
                            model: modelData
                            delegate: SidebarRow {
                                required property var modelData
                                width: groupsColumn.width
                                page: modelData.page
                                title: modelData.title
                                icon: modelData.icon
                                chip: modelData.chip
                                selected: modelData.page === window.view.selectedPage
                                onClicked: window.view.select(modelData.page)
                            }
                        }
                    }
                }
            }
        }

        SidebarCreatureFoot {
            id: foot
            view: window.view
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    Item {
        id: detail
        objectName: "settingsDetail"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right

        SettingsPageHeader {
            id: header
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            title: window.view.selectedTitle
            icon: window.view.selectedIcon
            chip: window.view.selectedChip
        }

        // Each page is its own branch: selecting it again starts its view state afresh.
        Loader {
            id: page
            objectName: "settingsPage"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            sourceComponent: {
                switch (window.view.selectedBody) {
                case "MascotsPage": return mascotsPage
                case "AppearancePage": return appearancePage
                case "BehaviorPage": return behaviorPage
                case "FocusPage": return focusPage
                case "NotificationsPage": return notificationsPage
                case "SoundPage": return soundPage
                case "ShortcutsPage": return shortcutsPage
                case "VirarePage": return virarePage
                case "AgentsPage": return agentsPage
                case "UsagePage": return usagePage
                case "RemoteHostsPage": return remoteHostsPage
                case "LabsPage": return labsPage
                case "AboutPage": return aboutPage
                default: return generalPage
                }
            }
        }
    }

    Component { id: generalPage; GeneralPage { view: window.view } }
    Component { id: mascotsPage; MascotsPage { view: window.view } }
    Component { id: appearancePage; AppearancePage { view: window.view } }
    Component { id: behaviorPage; BehaviorPage { view: window.view } }
    Component { id: focusPage; FocusPage { view: window.view } }
    Component { id: notificationsPage; NotificationsPage { view: window.view } }
    Component { id: soundPage; SoundPage { view: window.view } }
    Component { id: shortcutsPage; ShortcutsPage { view: window.view } }
    Component { id: virarePage; VirarePage { view: window.view } }
    Component { id: agentsPage; AgentsPage { view: window.view } }
    Component { id: usagePage; UsagePage { view: window.view } }
    Component { id: remoteHostsPage; RemoteHostsPage { model: window.view.remoteHosts } }
    Component { id: labsPage; LabsPage { view: window.view } }
    Component { id: aboutPage; AboutPage { view: window.view } }
}
