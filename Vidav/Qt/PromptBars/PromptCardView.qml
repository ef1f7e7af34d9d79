// The plate's prompt card: the approval or the question card the model's surface presents, or nothing.
import QtQuick
import Vidav

Item {
    id: view
    required property QtObject cards

    // Only a new prompt builds a new card: the binding tells its change only when the id differs, so typed
    // text and focus survive the model's refreshes of the same prompt.
    readonly property string shownId: cards.cardId
    readonly property string shownKind: cards.cardKind

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: view.width
        Repeater {
            model: view.shownId === "" ? [] : [view.shownId]
            delegate: Loader {
                width: column.width
                height: item ? item.implicitHeight : 0
                sourceComponent: view.shownKind === "approval" ? approvalCard
                                 : view.shownKind === "question" ? questionCard : null
            }
        }
    }

    Component {
        id: approvalCard
        ApprovalBar { cards: view.cards }
    }
    Component {
        id: questionCard
        QuestionBar { cards: view.cards }
    }
}
