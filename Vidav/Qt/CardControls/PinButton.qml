// The pin of a group header and, compact, of a card: always shown while pinned, else on hover (or always
// when asked); the compact pin brightens under the pointer.
import QtQuick
import Vidav

CardControlSeat {
    property bool isPinned: false
    property bool isHovering: false
    property bool reservesSlot: false
    property bool alwaysVisible: false
    property bool compact: false

    form: CardControlStyle.pinForm(isPinned, isHovering, alwaysVisible, reservesSlot)
    symbol: CardControlStyle.pinSymbol(isPinned)
    symbolSide: CardControlStyle.pinPointSize(compact)
    ink: CardControlStyle.pinInk(isPinned, isHovering, compact, pointerInSeat)
    label: (L10n.revision, L10n.text(CardControlStyle.pinKey(isPinned)))
}
