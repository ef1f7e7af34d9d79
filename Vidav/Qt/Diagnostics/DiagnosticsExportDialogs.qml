// The diagnostics export's two dialogs: where to save the zip, and why an export failed. The page that offers
// the export holds one of these over its model and calls `model.start()`.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Window
import Vidav

Item {
    id: root

    required property QtObject model

    FileDialog {
        id: saveDialog
        objectName: "diagnosticsSaveDialog"
        // A dialog finds its window when it is made; this item may be made before it is put in one.
        parentWindow: root.Window.window
        title: root.model.dialogTitle
        acceptLabel: root.model.saveLabel
        fileMode: FileDialog.SaveFile
        nameFilters: ["Zip archives (*.zip)"]
        defaultSuffix: "zip"
        onAccepted: root.model.choose(selectedFile)
        onRejected: root.model.cancel()
    }

    // Return in the name field of Qt's own save dialog does nothing by itself; here it presses "Save", as a
    // person expects of a save dialog. (A Shortcut would not do: the open dialog blocks every shortcut
    // outside it.)
    property Item nameField: null

    function named(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let index = 0; index < item.children.length; ++index) {
            const found = named(item.children[index], name)
            if (found)
                return found
        }
        return null
    }

    function acceptButton(item) {
        if (!item)
            return null
        for (let index = 0; index < item.children.length; ++index) {
            const child = item.children[index]
            if (child.visible && child.text === saveDialog.acceptLabel && child.checkable !== undefined)
                return child
            const found = acceptButton(child)
            if (found)
                return found
        }
        return null
    }

    function pressSave() {
        const accept = acceptButton(root.Overlay.overlay)
        if (accept)
            accept.clicked()
    }

    MessageDialog {
        id: failureDialog
        objectName: "diagnosticsFailureDialog"
        parentWindow: root.Window.window
        text: root.model.failureTitle
        informativeText: root.model.failureText
        buttons: MessageDialog.Ok
    }

    Connections {
        target: root.model
        function onDestinationRequested() {
            saveDialog.currentFolder = root.model.folder
            saveDialog.selectedFile = root.model.folder + "/" + root.model.proposedName
            saveDialog.open()
            const field = root.named(root.Overlay.overlay, "fileNameTextField")
            if (field && field !== root.nameField) {
                root.nameField = field
                field.accepted.connect(root.pressSave)
            }
            // The dialog gives the keyboard to its folder listing; the name is what a person came to type,
            // so the field holds it and Return saves at once.
            if (field)
                field.forceActiveFocus()
        }
        function onFailed() {
            failureDialog.open()
        }
    }
}
