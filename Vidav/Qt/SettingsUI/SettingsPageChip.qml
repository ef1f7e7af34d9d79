import QtQuick

/// A page's coloured tile with its white symbol.
Rectangle {
    id: chip
    property string icon
    property color tint
    property real size: 24
    width: size
    height: size
    radius: size * 0.25
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.lighter(chip.tint, 1.15) }
        GradientStop { position: 1; color: chip.tint }
    }
    Image {
        anchors.centerIn: parent
        width: chip.size * 0.5
        height: chip.size * 0.5
        sourceSize: Qt.size(chip.size, chip.size)
        source: chip.icon === "" ? "" : "qrc:/symbols/" + chip.icon + ".svg"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
