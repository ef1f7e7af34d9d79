import QtQuick

/// The Usage page: its rows arrive with their own issue.
Item {
    objectName: "usagePage"
}
