import QtQuick

// The root of the panel's content: it fills the space it is given and hangs its one child from the middle of
// its top edge, so the zidize and everything below it hang from the panel's top whatever their height.
Item {
    id: root

    readonly property Item content: children.length > 0 ? children[0] : null

    // Unproposed, it is as big as its content; a content item given a fixed size has no implicit one.
    implicitWidth: content ? content.width : 0
    implicitHeight: content ? content.height : 0

    Binding {
        target: root.content
        when: root.content !== null
        property: "x"
        value: root.content ? (root.width - root.content.width) / 2 : 0
    }
    Binding {
        target: root.content
        when: root.content !== null
        property: "y"
        value: 0
    }
}
