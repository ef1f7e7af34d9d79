import QtQuick

/// The Shortcuts page: its rows arrive with their own issue.
Item {
    objectName: "shortcutsPage"
}
