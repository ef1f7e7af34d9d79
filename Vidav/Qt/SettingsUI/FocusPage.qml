import QtQuick

/// The Focus page: its rows arrive with their own issue.
Item {
    objectName: "focusPage"
}
