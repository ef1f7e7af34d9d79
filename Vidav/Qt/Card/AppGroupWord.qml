// "· APP" after an app group's name, never squeezed; heard as the word in lower case.
import QtQuick
import Vidav

Row {
    id: root
    property string word

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: root.word.toLowerCase()

    Text {
        text: "\u00B7"
        textFormat: Text.PlainText
        font: VidavTheme.font("caption")
        color: VidavTheme.textTertiary
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    Text {
        objectName: "appGroupWord"
        text: root.word
        textFormat: Text.PlainText
        font: VidavTheme.font("caption")
        color: VidavTheme.textTertiary
        wrapMode: Text.NoWrap
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
}
