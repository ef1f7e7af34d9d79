import QtQuick

/// The Appearance page: its rows arrive with their own issue.
Item {
    objectName: "appearancePage"
}
