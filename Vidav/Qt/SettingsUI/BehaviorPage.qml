import QtQuick

/// The Behavior page: its rows arrive with their own issue.
Item {
    objectName: "behaviorPage"
}
