import QtQuick

/// The About page: its rows arrive with their own issue.
Item {
    objectName: "aboutPage"
}
