import QtQuick

/// The Agents page: its rows arrive with their own issue.
Item {
    objectName: "agentsPage"
}
