import QtQuick

/// The Sound page: its rows arrive with their own issue.
Item {
    objectName: "soundPage"
}
