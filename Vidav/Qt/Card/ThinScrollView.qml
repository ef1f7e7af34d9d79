// A scroll area as tall as its content up to `maxHeight`, with a thin overlay scroller. With `anchorsBottom`
// it keeps the bottom of its content in view as the content grows, until the reader scrolls up more than
// 2 pt; scrolling back to within 2 pt of the bottom pins it again. A resize of the content or of the viewport
// is never taken for the reader scrolling away.
import QtQuick

Item {
    id: root
    property real maxHeight: 100000
    property bool anchorsBottom: false
    /// The content, laid out at the visible width.
    default property alias content: document.data
    /// The scrolling surface, for whoever scrolls it from outside or watches what it shows.
    readonly property alias flickable: flick
    readonly property bool readerScrolledAway: anchor.scrolledAway
    /// The width the content is laid out at: the last visible width that was positive and finite.
    readonly property real appliedWidth: anchor.appliedWidth
    readonly property real contentHeight: Math.max(document.childrenRect.height, 0)

    implicitHeight: Math.min(contentHeight, maxHeight)
    clip: true

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: root.contentHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Item {
            id: document
            width: anchor.appliedWidth
            height: root.contentHeight
        }

        onWidthChanged: anchor.applyWidth()
        onContentYChanged: anchor.boundsChanged()
        onContentHeightChanged: anchor.repin()
        onHeightChanged: anchor.repin()
        Component.onCompleted: {
            anchor.applyWidth();
            anchor.repin();
            settledRepin.start();
        }
    }

    // Once more after the first layout settled. A timer of this item's own goes with it, where a
    // Qt.callLater would still call into a view already torn down (a card closing at once).
    Timer {
        id: settledRepin
        interval: 0
        onTriggered: anchor.repin()
    }

    QtObject {
        id: anchor
        property bool scrolledAway: false
        property bool repinning: false
        property real lastDocHeight: -1
        property real lastClipHeight: -1
        property real appliedWidth: 0

        function applyWidth() {
            const width = flick.width;
            if (width > 0 && isFinite(width) && width !== appliedWidth)
                appliedWidth = width;
        }
        // Whether the content or the viewport changed height since the last look; records what it saw.
        function geometryMoved() {
            const moved = flick.contentHeight !== lastDocHeight || flick.height !== lastClipHeight;
            lastDocHeight = flick.contentHeight;
            lastClipHeight = flick.height;
            return moved;
        }
        function atBottom() {
            return flick.contentY + flick.height >= flick.contentHeight - 2;
        }
        function boundsChanged() {
            if (!root.anchorsBottom || repinning)
                return;
            if (geometryMoved())
                return;
            scrolledAway = !atBottom();
        }
        function repin() {
            if (!root.anchorsBottom || scrolledAway)
                return;
            const target = Math.max(flick.contentHeight - flick.height, 0);
            if (Math.abs(flick.contentY - target) > 0.5) {
                repinning = true;
                flick.cancelFlick();
                flick.contentY = target;
                repinning = false;
            }
            geometryMoved();
        }
    }

    // The thin overlay scroller, shown only while there is something to scroll.
    Rectangle {
        objectName: "thinScroller"
        visible: flick.contentHeight > flick.height + 0.5
        x: root.width - width - 2
        y: flick.visibleArea.yPosition * flick.height
        width: 3
        height: Math.max(flick.visibleArea.heightRatio * flick.height, 8)
        radius: 1.5
        color: "white"
        opacity: flick.moving ? 0.45 : 0.2
    }
}
