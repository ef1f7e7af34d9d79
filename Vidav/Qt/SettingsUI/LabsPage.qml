import QtQuick

/// The Labs page: its rows arrive with their own issue.
Item {
    objectName: "labsPage"
}
