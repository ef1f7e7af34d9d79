import QtQuick

/// The Virare page: its rows arrive with their own issue.
Item {
    objectName: "virarePage"
}
