import QtQuick

/// The General page: its rows arrive with their own issue.
Item {
    objectName: "generalPage"
}
