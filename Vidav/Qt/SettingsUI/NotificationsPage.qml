import QtQuick

/// The Notifications page: its rows arrive with their own issue.
Item {
    objectName: "notificationsPage"
}
