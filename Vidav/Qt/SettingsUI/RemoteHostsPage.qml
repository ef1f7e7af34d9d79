import QtQuick

/// The RemoteHosts page: its rows arrive with their own issue.
Item {
    objectName: "remotePage"
}
