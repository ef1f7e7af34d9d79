// The card's rename popover: one text field holding the title the card showed, hanging from the card's
// bottom edge. Return commits the text as typed, Escape or a click outside leaves the name as it was. While
// it is open the panel's window holds the keyboard; the panel never takes focus otherwise.
import QtQuick
import QtQuick.Controls
import Vidav

Popup {
    id: popover
    required property QtObject model

    visible: model ? model.shown : false
    padding: 10
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
    focus: true
    // Hangs from the card's bottom edge, centred under it.
    y: parent ? parent.height + 6 : 0
    x: parent ? (parent.width - width) / 2 : 0

    background: Rectangle {
        radius: 10
        color: VidavTheme.cardFace
        border.width: 1
        border.color: VidavTheme.cardEdge
        Rectangle {
            // The arrow toward the card.
            width: 10
            height: 10
            rotation: 45
            x: (parent.width - width) / 2
            y: -5
            color: VidavTheme.cardFace
            border.width: 1
            border.color: VidavTheme.cardEdge
            z: -1
        }
    }

    onOpened: {
        field.text = popover.model.draft
        field.selectAll()
        field.forceActiveFocus()
        // The panel never takes the keyboard by itself: the field borrows it while the popover is open,
        // and the model gives it back when the popover goes.
        if (field.Window.window) {
            popover.heldKeyboard = field.Window.window.active
            popover.model.lendKeyboard(field.Window.window)
        }
    }
    // An outside click closes the popup on its own: nothing is stored.
    onClosed: {
        popover.heldKeyboard = false
        popover.model.cancel()
    }

    // A click on another program's window takes the keyboard from the panel: that is a click outside too.
    property bool heldKeyboard: false
    Connections {
        target: popover.visible ? field.Window.window : null
        function onActiveChanged() {
            if (field.Window.window.active)
                popover.heldKeyboard = true
            else if (popover.heldKeyboard)
                popover.close()
        }
    }

    contentItem: Item {
        implicitWidth: 220
        implicitHeight: field.implicitHeight
        Accessible.role: Accessible.Dialog
        Accessible.name: (L10n.revision, L10n.text("rename_session_spoken"))

        TextField {
            id: field
            objectName: "renameField"
            anchors.fill: parent
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            placeholderText: (L10n.revision, L10n.text("rename_session_placeholder"))
            placeholderTextColor: VidavTheme.textTertiary
            color: VidavTheme.textPrimary
            selectionColor: VidavTheme.caretInk
            font: VidavTheme.font("body")
            background: Rectangle {
                radius: 6
                color: VidavTheme.wellFill
                border.width: field.activeFocus ? 1.5 : 1
                border.color: field.activeFocus ? VidavTheme.focusRing : VidavTheme.wellInsetRing
            }
            onTextEdited: popover.model.draft = text
            Keys.onReturnPressed: popover.model.commit(text)
            Keys.onEnterPressed: popover.model.commit(text)
            Keys.onEscapePressed: popover.model.cancel()
        }
    }
}
