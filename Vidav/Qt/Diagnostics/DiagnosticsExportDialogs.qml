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

    // Return in Qt's own save dialog does nothing by itself: it presses the accept button, as a person
    // expects of a save dialog.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: saveDialog.visible
        onActivated: {
            const accept = root.acceptButton(root.Overlay.overlay)
            if (accept)
                accept.clicked()
        }
    }

    function acceptButton(item) {
        if (!item)
            return null
        for (let index = 0; index < item.children.length; ++index) {
            const child = item.children[index]
            if (!child.visible)
                continue
            if (child.text === saveDialog.acceptLabel && child.checkable !== undefined)
                return child
            const found = acceptButton(child)
            if (found)
                return found
        }
        return null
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
        }
        function onFailed() {
            failureDialog.open()
        }
    }
}
