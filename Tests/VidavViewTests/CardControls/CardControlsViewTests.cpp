// The card controls in a real window on Xvfb over a real AppState: the hover run and its empty seats, the
// priority mark, the undo notice and the archived-sessions popover, driven by the real pointer (xdotool) and
// keyboard, with results read from the state, and kept as PNGs in the screenshots folder.
#include "ViewTestHost.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/CardControls/QmlArchiveUndo.h"
#include "Vidav/Qt/CardControls/QmlArchivedSessions.h"
#include "Vidav/Qt/CardControls/QmlSessionCardActions.h"

#include <QAccessible>
#include <QColor>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto cardControlsGallery = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 420; height: 200
    color: "#15171c"
    property var actions
    property int cardClicks: 0
    /// Holds the card's hover off, as while the panel's hover gate is closed.
    property bool hoverOff: false
    Rectangle {
        id: card
        objectName: "card"
        x: 20; y: 20; width: 300; height: 64
        radius: 10
        color: VidavTheme.cardFace
        border.color: VidavTheme.cardEdge
        readonly property bool hovered: hover.hovered
        HoverHandler { id: hover }
        MouseArea { anchors.fill: parent; onClicked: root.cardClicks += 1 }
        Text { x: 12; y: 10; text: "vidav · " + root.actions.sessionId; color: VidavTheme.textPrimary
               font: VidavTheme.font("cardTitle") }
        Row {
            objectName: "controlRun"
            x: 12; y: 36
            spacing: 4
            DismissNeedsYouButton {
                objectName: "dismiss"
                visible: root.actions.needsInput && form !== "absent"
                isHovering: card.hovered && !root.hoverOff
                onActivated: root.actions.dismissNeedsYou()
            }
            ArchiveSessionButton {
                objectName: "archive"
                visible: !root.actions.needsInput && form !== "absent"
                isHovering: card.hovered && !root.hoverOff
                onActivated: root.actions.archive()
            }
            PriorityToggleButton {
                objectName: "priority"
                isMarked: root.actions.parked
                isHovering: card.hovered && !root.hoverOff
                onActivated: root.actions.togglePriority()
            }
            PinButton {
                objectName: "pin"
                compact: true
                reservesSlot: true
                isPinned: root.actions.pinned
                isHovering: card.hovered && !root.hoverOff
                onActivated: root.actions.togglePin()
            }
            DismissNeedsYouButton { objectName: "dismissNoSeat"; isHovering: false; reservesSlot: false }
            Item { objectName: "runEnd"; width: 1; height: 16 }
        }
        PriorityMarkView {
            objectName: "cardMark"
            x: 200; y: 12
            marked: root.actions.parked
        }
    }
}
)";

class CardControlsView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        pins = std::make_unique<InMemorySettingsBackend>();
    }
    void TearDown() override {
        host.close();
        L10n::shared().setLanguage("system");
    }

    SessionSnapshot& addCard(const std::string& id, AgentActivity status = AgentActivity::idle) {
        SessionSnapshot& card = host.app.addCard(id, status);
        return card;
    }
    /// Runs the state's posted notices and the window's events until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                host.app.queue.runPending();
                return done();
            },
            5000);
    }
    QQuickItem* item(const char* name) const {
        auto* found = host.root()->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPoint onScreen(QQuickItem* target, QPointF local) const {
        return host.window()->mapToGlobal(target->mapToScene(local).toPoint());
    }
    QPoint middleOf(QQuickItem* target) const {
        return onScreen(target, {target->width() / 2, target->height() / 2});
    }
    void pointerTo(QPoint at) {
        ASSERT_EQ(
            QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}), 0);
    }
    void clickAt(QPoint at) {
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                                "click", "1"}),
                  0);
    }
    void keepCrop(const QImage& image, QQuickItem* target, const std::string& name, double margin = 6) {
        const qreal scale = image.devicePixelRatio();
        const QRectF area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))
                                .adjusted(-margin, -margin, margin, margin);
        image.copy(QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect())
            .save(QString::fromStdString((ViewTestHost::screenshotsFolder() / (name + ".png")).string()));
    }
    QColor themeColor(const char* token) {
        QObject* theme = host.engine.singletonInstance<QObject*>(qmlTypeId("Vidav", 1, 0, "VidavTheme"));
        return theme->property(token).value<QColor>();
    }
    bool accessibleNamed(const std::string& name) {
        const auto names = host.accessibleNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    /// The state's panel, handed as each role the controls reach.
    SessionCardActions::Roles roles() {
        PanelState& panel = host.app.state->panel();
        return {panel, panel, panel, panel, panel};
    }
    QQuickWindow* showCard(QmlSessionCardActions& actions) {
        return host.show(cardControlsGallery, {{"actions", QVariant::fromValue<QObject*>(&actions)}},
                         {420, 200}, QColor("#15171c"));
    }

    ViewTestHost host;
    std::unique_ptr<InMemorySettingsBackend> pins;
};

TEST_F(CardControlsView, HiddenControlsKeepAnEmptySeatThatTakesNoClicksAndTheHoverRunArchives) {
    addCard("s1");
    QmlSessionCardActions actions(roles(), "s1", *pins);
    ASSERT_NE(showCard(actions), nullptr);
    QQuickItem* archive = item("archive");
    QQuickItem* pin = item("pin");
    ASSERT_TRUE(archive && pin);
    pointerTo(onScreen(item("card"), {-10, -10}));

    // Not hovered: 16 × 16 seats that say nothing and pass a click through to the card.
    EXPECT_TRUE(archive->isVisible());
    EXPECT_EQ(archive->size(), QSizeF(16, 16));
    EXPECT_FALSE(item("dismissNoSeat")->isVisible()) << "without reservesSlot a hidden control takes no room";
    EXPECT_EQ(item("runEnd")->x(), 3 * (16 + 4)) << "archive, priority and pin seats, then the run's end";
    EXPECT_FALSE(accessibleNamed("Archive session"));
    keepCrop(host.grab("CardControls-rest-window"), item("card"), "CardControls-rest");

    // Hovered: the run shows, the archive glyph brightens under the pointer and the seat did not move.
    const QPointF seatBefore = archive->mapToScene({0, 0});
    pointerTo(onScreen(item("card"), {150, 20}));
    ASSERT_TRUE(waitFor([&] { return archive->property("form").toString() == "shown"; }));
    EXPECT_EQ(archive->mapToScene({0, 0}), seatBefore);
    EXPECT_TRUE(accessibleNamed("Archive session"));
    auto* archiveGlyph = archive->findChild<QQuickItem*>("controlSymbol");
    EXPECT_EQ(archiveGlyph->property("tint").value<QColor>(), themeColor("textSecondary"));
    keepCrop(host.grab("CardControls-hover-window"), item("card"), "CardControls-hover");
    pointerTo(middleOf(archive));
    ASSERT_TRUE(waitFor([&] { return archive->property("pointerInSeat").toBool(); }))
        << archive->property("form").toString().toStdString() << " card hovered "
        << item("card")->property("hovered").toBool();
    EXPECT_EQ(archiveGlyph->property("tint").value<QColor>(), themeColor("textPrimary"));

    // The compact pin turns primary under the pointer, and pinning it pins the card's key.
    auto* pinGlyph = pin->findChild<QQuickItem*>("controlSymbol");
    EXPECT_EQ(pinGlyph->property("tint").value<QColor>(), themeColor("textSecondary"));
    pointerTo(middleOf(pin));
    ASSERT_TRUE(
        waitFor([&] { return pinGlyph->property("tint").value<QColor>() == themeColor("textPrimary"); }));
    keepCrop(host.grab("CardControls-pin-pointer-window"), item("card"), "CardControls-pin-pointer");

    clickAt(middleOf(archive));
    ASSERT_TRUE(waitFor([&] { return host.app.state->cards().at("s1").archived; }));
    EXPECT_EQ(host.app.state->panel().archiveUndoOffer()->sessionId, "s1");
    EXPECT_EQ(host.root()->property("cardClicks").toInt(), 0) << "the shown seat takes its own click";

    // With the card's hover held off, a click on the pin's empty seat reaches the card and pins nothing.
    pointerTo(onScreen(item("card"), {-10, -10}));
    host.root()->setProperty("hoverOff", true);
    ASSERT_TRUE(waitFor([&] { return pin->property("form").toString() == "emptySeat"; }));
    clickAt(middleOf(pin));
    ASSERT_TRUE(waitFor([&] { return host.root()->property("cardClicks").toInt() == 1; }));
    EXPECT_TRUE(host.app.state->panelPins().pinnedSessions.empty());
}

TEST_F(CardControlsView, AMarkedCardShowsItsMarkWithoutHoverAndAClickUnmarksIt) {
    addCard("s1");
    host.app.state->panel().parkSession("s1");
    QmlSessionCardActions actions(roles(), "s1", *pins);
    ASSERT_NE(showCard(actions), nullptr);
    pointerTo(onScreen(item("card"), {-10, -10}));
    QQuickItem* priority = item("priority");
    ASSERT_TRUE(waitFor([&] { return item("archive")->property("form").toString() == "emptySeat"; }));
    ASSERT_TRUE(waitFor([&] { return priority->property("form").toString() == "shown"; }));
    auto* glyph = priority->findChild<QQuickItem*>("controlGlyph");
    EXPECT_EQ(glyph->property("text").toString(), "!");
    EXPECT_EQ(glyph->property("color").value<QColor>(), themeColor("parked"));
    EXPECT_EQ(priority->property("label").toString(), "Remove priority");
    EXPECT_TRUE(item("cardMark")->isVisible());
    keepCrop(host.grab("CardControls-marked-window"), item("card"), "CardControls-marked");

    clickAt(middleOf(priority));
    ASSERT_TRUE(waitFor([&] { return !host.app.state->cards().at("s1").parked; }));
    ASSERT_TRUE(waitFor([&] {
        return glyph->property("color").value<QColor>() == themeColor("textPrimary");
    })) << "unmarked, the glyph under the pointer brightens";
    pointerTo(onScreen(item("card"), {-10, -10}));
    ASSERT_TRUE(waitFor([&] { return priority->property("form").toString() == "emptySeat"; }));
    EXPECT_FALSE(item("cardMark")->isVisible()) << "the mark leaves without animation";
}

TEST_F(CardControlsView, TheDismissButtonsTooltipAndLabelComeFromTheirOwnKeysAndItDismisses) {
    addCard("s1", AgentActivity::needsInput);
    QmlSessionCardActions actions(roles(), "s1", *pins);
    ASSERT_NE(showCard(actions), nullptr);
    QQuickItem* dismiss = item("dismiss");
    EXPECT_EQ(dismiss->property("label").toString().toStdString(), L10n::shared()["dismiss_needs_you_menu"]);
    EXPECT_EQ(dismiss->property("tooltip").toString().toStdString(),
              L10n::shared()["dismiss_needs_you_tooltip"]);
    EXPECT_FALSE(item("archive")->isVisible()) << "a waiting card's seat holds the dismiss button";
    pointerTo(onScreen(item("card"), {150, 20}));
    ASSERT_TRUE(waitFor([&] { return dismiss->property("form").toString() == "shown"; }));
    clickAt(middleOf(dismiss));
    ASSERT_TRUE(
        waitFor([&] { return host.app.state->cards().at("s1").status != AgentActivity::needsInput; }));
}

TEST_F(CardControlsView, ThePriorityMarkSettlesInLeavesAtOnceAndSkipsMotionWhenReduced) {
    ASSERT_NE(host.show(R"(
import QtQuick
import Vidav
Rectangle {
    width: 120; height: 40; color: "#15171c"
    Row {
        x: 10; y: 10; spacing: 20
        PriorityMarkView { objectName: "mark"; marked: false }
        PriorityMarkView { objectName: "stillMark"; marked: false; reduceMotion: true }
        PriorityMarkView { objectName: "star"; glyph: "star" }
    }
}
)",
                        {}, {120, 40}, QColor("#15171c")),
              nullptr);
    QQuickItem* mark = item("mark");
    QQuickItem* still = item("stillMark");
    mark->setProperty("marked", true);
    still->setProperty("marked", true);
    EXPECT_TRUE(mark->property("settling").toBool());
    EXPECT_LT(mark->opacity(), 1);
    EXPECT_GT(mark->scale(), 1);
    EXPECT_FALSE(still->property("settling").toBool());
    EXPECT_EQ(still->opacity(), 1);
    EXPECT_EQ(still->scale(), 1);
    ASSERT_TRUE(waitFor([&] { return !mark->property("settling").toBool(); }));
    EXPECT_EQ(mark->opacity(), 1);
    EXPECT_EQ(mark->scale(), 1);
    EXPECT_EQ(item("star")->findChild<QQuickItem*>("markStar")->width(), 9);
    host.grab("CardControls-marks");

    mark->setProperty("marked", false);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_FALSE(mark->property("settling").toBool());
}

TEST_F(CardControlsView, TheUndoNoticeDrawsItsFocusRingAndUndoesTheLatestArchive) {
    addCard("a");
    addCard("b");
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession("a"));
    host.app.clock.advance(5s);
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession("b"));
    QmlArchiveUndo undo(host.app.state->panel(), host.app.state->panel());
    ASSERT_TRUE(undo.offered());
    ASSERT_NE(host.show(R"(
import QtQuick
import Vidav
Rectangle {
    width: 260; height: 40; color: "#15171c"
    property var model
    ArchiveUndoNotice { objectName: "notice"; y: 8; visible: model.offered; onUndo: model.undo() }
}
)",
                        {{"model", QVariant::fromValue<QObject*>(&undo)}}, {260, 40}, QColor("#15171c")),
              nullptr);
    QQuickItem* link = item("undoLink");
    QQuickItem* ring = item("undoFocusRing");
    EXPECT_EQ(item("notice")->height(), 24);
    EXPECT_EQ(ring->width(), link->width() + 6);
    auto* border = ring->property("border").value<QObject*>();
    EXPECT_EQ(border->property("color").value<QColor>().alpha(), 0);
    host.window()->requestActivate();
    link->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(
        waitFor([&] { return border->property("color").value<QColor>() == themeColor("focusRing"); }));
    keepCrop(host.grab("CardControls-undo-notice-window"), item("notice"), "CardControls-undo-notice-focus");

    clickAt(middleOf(link));
    ASSERT_TRUE(waitFor([&] { return !host.app.state->cards().at("b").archived; }));
    EXPECT_TRUE(host.app.state->cards().at("a").archived);
    ASSERT_TRUE(waitFor([&] { return !item("notice")->isVisible(); }));
}

class ArchivedPopoverView : public CardControlsView {
protected:
    QQuickWindow* showPopover(QmlArchivedSessions& rows, bool reduceMotion = false) {
        return host.show(R"(
import QtQuick
import Vidav
Rectangle {
    width: 300; height: 340; color: "#0b0c10"
    property var rows
    property bool reduceMotion: false
    property int closed: 0
    ArchivedSessionsPopover { objectName: "popover"; x: 20; y: 20; rows: parent.rows
                              reduceMotion: parent.reduceMotion; onLastRowLeft: parent.closed += 1 }
}
)",
                         {{"rows", QVariant::fromValue<QObject*>(&rows)}, {"reduceMotion", reduceMotion}},
                         {300, 340}, QColor("#0b0c10"));
    }
    /// The rows on screen, top to bottom.
    std::vector<QQuickItem*> rowItems() {
        std::vector<QQuickItem*> rows;
        // A view's rows are its content item's children, not its QObject children.
        auto* content = item("archivedList")->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* row : content->childItems()) {
            if (row->objectName().startsWith("archivedRow:") && row->isVisible() && row->opacity() > 0.99)
                rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows;
    }
    std::vector<std::string> rowIds() {
        std::vector<std::string> ids;
        for (QQuickItem* row : rowItems())
            ids.push_back(row->objectName().mid(12).toStdString());
        return ids;
    }
    QQuickItem* rowOf(const std::string& id) {
        auto* content = item("archivedList")->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* row : content->childItems())
            if (row->objectName() == QString::fromStdString("archivedRow:" + id))
                return row;
        ADD_FAILURE() << "no row " << id;
        return nullptr;
    }
    QQuickItem* seatOf(const std::string& id, const char* seat) {
        QQuickItem* row = rowOf(id);
        return row ? row->findChild<QQuickItem*>(seat) : nullptr;
    }
};

TEST_F(ArchivedPopoverView, RowsAreNewestFirstWithTheirAgeAndRestoreOrRemoveThroughRealClicks) {
    // Archived 200 h, 3 h and 20 s before the popover opens.
    const std::vector<std::pair<std::string, Duration>> archives{
        {"old", 197h}, {"mid", 3h - 20s}, {"new", 20s}};
    for (const auto& [id, before] : archives) {
        addCard(id).cwd = "/work/" + id + "-project";
        static_cast<void>(host.app.state->panel().archiveSession(id));
        host.app.clock.advance(before);
    }
    addCard("waiting", AgentActivity::needsInput);
    QmlArchivedSessions rows(host.app.state->panel(), host.app.state->panel(), host.app.clock.clock());
    ASSERT_NE(showPopover(rows), nullptr);
    QQuickItem* popover = item("popover");
    EXPECT_EQ(popover->width(), 260);
    EXPECT_EQ(item("archivedTitle")->property("text").toString(), "ARCHIVED");
    ASSERT_TRUE(waitFor([&] {
        return rowIds() == std::vector<std::string>{"new", "mid", "old"};
    })) << ::testing::PrintToString(rowIds())
        << " of " << rows.count();
    const auto ago = [&](const std::string& id) {
        return rowOf(id)->findChild<QQuickItem*>("rowAgo")->property("text").toString().toStdString();
    };
    EXPECT_EQ(ago("new"), "Archived <1m ago");
    EXPECT_EQ(ago("mid"), "Archived 3h ago");
    EXPECT_EQ(ago("old"), "Archived 99h+ ago");
    EXPECT_EQ(rowOf("old")->findChild<QQuickItem*>("rowTitle")->property("text").toString(), "old-project");
    keepCrop(host.grab("CardControls-archived-popover-window"), popover, "CardControls-archived-popover", 10);

    // Restoring one of several keeps the popover open, the row gone at once.
    clickAt(middleOf(seatOf("mid", "restoreSeat")));
    ASSERT_TRUE(waitFor([&] { return !host.app.state->cards().at("mid").archived; }));
    EXPECT_FALSE(rows.removalFades());
    ASSERT_TRUE(waitFor([&] { return rowIds() == std::vector<std::string>{"new", "old"}; }));
    EXPECT_EQ(host.root()->property("closed").toInt(), 0);

    // Removing fades the row out in 0.12 s.
    clickAt(middleOf(seatOf("old", "removeSeat")));
    ASSERT_TRUE(waitFor([&] { return !host.app.state->cards().contains("old"); }));
    EXPECT_TRUE(rows.removalFades());
    ASSERT_TRUE(waitFor([&] { return rowIds() == std::vector<std::string>{"new"}; }));
    clickAt(middleOf(seatOf("new", "removeSeat")));
    ASSERT_TRUE(waitFor([&] { return host.root()->property("closed").toInt() == 1; }));
    EXPECT_EQ(host.app.state->panel().archivedRowCount(), 0u);
}

TEST_F(ArchivedPopoverView, ManyRowsScrollWithinTwoHundredFiftyPointsAndReducedMotionRemovesWithoutAFade) {
    for (int index = 0; index < 20; ++index) {
        const std::string id = "card-" + std::to_string(100 + index);
        addCard(id);
        static_cast<void>(host.app.state->panel().archiveSession(id));
    }
    QmlArchivedSessions rows(host.app.state->panel(), host.app.state->panel(), host.app.clock.clock());
    ASSERT_NE(showPopover(rows, true), nullptr);
    QQuickItem* list = item("archivedList");
    ASSERT_TRUE(waitFor([&] { return list->property("contentHeight").toDouble() > 250; }));
    EXPECT_EQ(list->height(), 250);
    EXPECT_LE(item("popover")->height(), 250 + 20 + 8 + item("archivedTitle")->height() + 1);
    rows.remove("card-100", true);
    EXPECT_FALSE(rows.removalFades());
    EXPECT_EQ(rows.count(), 19);
}

} // namespace
} // namespace vidav::testing
