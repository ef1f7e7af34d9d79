// Clips what it holds to its own rectangle while `active` (the list's needs-you zone while a plate is being
// released); otherwise its content draws as it would without it. The clip is a plain rectangle, without
// antialiasing.
import QtQuick

Item {
    id: root
    property bool active: false
    default property alias content: holder.data

    clip: active

    Item {
        id: holder
        anchors.fill: parent
    }
}
