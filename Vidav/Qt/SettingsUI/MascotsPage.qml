import QtQuick

/// The Mascots page: its rows arrive with their own issue.
Item {
    objectName: "mascotsPage"
}
