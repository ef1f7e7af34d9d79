// The panel's session list of many groups, two of them folded, in a real window on Xvfb over the real view
// model, which makes rows only for what is in view and a margin: a card pressed at the top and dragged down
// with the real pointer (QTest's) rides the list's auto-scroll, driven tick by tick on the hand-run main
// queue, to a group far below whose rows were not made when the drag began, and lands at the seat the drop
// line showed; a group's head is dragged past heads not made the same way; and the heads' and cards' moves
// for assistive technologies move rows beside ones not made. PNGs of the held drags go to the screenshots
// folder.
#include "ViewTestHost.h"

#include "../Card/CardViewSupport.h"

#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/SessionList/ListDrag.h"
#include "ZovirOrez/SessionList/PanelCollapseStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

constexpr int dragViewGroups = 6;
/// The first folder holds more sessions than the list shows at once; the others four each.
constexpr int dragViewBigGroupCards = 10;
constexpr int dragViewCardsPerGroup = 4;

class SessionListDragView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        makeViewTestWells(host, center, wells);
        // Six folders, every session in a terminal pane of its own (its own pin key).
        for (int group = 0; group < dragViewGroups; ++group)
            for (int card = 0; card < (group == 0 ? dragViewBigGroupCards : dragViewCardsPerGroup); ++card) {
                const std::string id = "g" + std::to_string(group) + "-card-" + std::to_string(card);
                host.app.state->handleEvent(
                    parseHookEvent(JSONValue{{"hook_event_name", "SessionStart"},
                                             {"session_id", id},
                                             {"cwd", "/work/g" + std::to_string(group)},
                                             {"source", "startup"}}));
                host.app.state->setSessionPaneName(id, "pane " + id);
                host.app.clock.advance(std::chrono::minutes(1));
            }
        // Two folders folded: their strips are not as tall as any row the list makes at its top, so the drag
        // places the rows below them too high until the list has made them.
        for (const char* label : {"g1", "g2"})
            PanelCollapseStore::toggle(label, host.app.settings);
        view = showPanelList(host, *center, 640);
        ASSERT_NE(view, nullptr);
        // The column has grown to the list (its height is animated) and holds still over a few frames, and
        // the list has come down into place (its blur-fade is over).
        double last = -1;
        ASSERT_TRUE(settleState(host, [&] {
            QQuickItem* column = host.drawnItem("panelColumn");
            QQuickItem* fade = host.drawnItem("surfaceFade");
            if (column == nullptr || fade == nullptr || list() == nullptr || made().empty())
                return false;
            drawFrames(host);
            const bool still = column->height() == last && column->height() >= list()->height() &&
                               fade->property("progress").toDouble() == 1;
            last = column->height();
            return still;
        }));
        // Pressed where the rows rest, not where they pass on their way.
        ASSERT_TRUE(host.waitUntilStill(list()));
    }
    void TearDown() override {
        host.close();
        view.reset();
        wells.reset();
        center.reset();
        L10n::shared().setLanguage("system");
    }

    QQuickItem* list() const { return host.drawnItem("sessionList"); }
    /// The rows the list has made, by their keys.
    std::map<std::string, QQuickItem*> made() const {
        std::map<std::string, QQuickItem*> rows;
        if (QQuickItem* shown = list())
            for (QQuickItem* child : shown->property("contentItem").value<QQuickItem*>()->childItems())
                if (child->property("key").isValid() && child->property("index").toInt() >= 0)
                    rows[child->property("key").toString().toStdString()] = child;
        return rows;
    }
    QQuickItem* row(const std::string& key) const {
        const auto rows = made();
        const auto found = rows.find(key);
        return found == rows.end() ? nullptr : found->second;
    }
    /// Whether the row is made and wholly inside the list's visible part.
    bool inView(const std::string& key) const {
        QQuickItem* at = row(key);
        if (at == nullptr || !at->isVisible())
            return false;
        const double top = list()->property("contentY").toDouble();
        return at->y() >= top && at->y() + at->height() <= top + list()->height();
    }
    /// The list's rows in order, as the model holds them.
    std::vector<std::string> rowKeys() const {
        std::vector<std::string> keys;
        QAbstractItemModel* model = view->listRows();
        const int role = model->roleNames().key("key");
        for (int at = 0; at < model->rowCount(); ++at)
            keys.push_back(model->data(model->index(at, 0), role).toString().toStdString());
        return keys;
    }
    std::vector<std::string> heads() const {
        std::vector<std::string> labels;
        for (const std::string& key : rowKeys())
            if (key.starts_with("head:"))
                labels.push_back(key.substr(5));
        return labels;
    }
    std::vector<std::string> cardsOf(const std::string& label) const {
        std::vector<std::string> ids;
        std::string under;
        for (const std::string& key : rowKeys()) {
            if (key.starts_with("head:"))
                under = key.substr(5);
            else if (key.starts_with("card:") && under == label)
                ids.push_back(key.substr(5));
        }
        return ids;
    }

    /// The first item called `name` in `under`'s tree.
    static QQuickItem* named(QQuickItem* under, const QString& name) {
        if (under == nullptr)
            return nullptr;
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = named(child, name))
                return found;
        }
        return nullptr;
    }
    /// A point of `item` in the window.
    QPoint at(QQuickItem* item, QPointF local) const { return item->mapToScene(local).toPoint(); }
    /// The pointer pressed at `from` and moved in 4-point steps to `to`, held there.
    void pressAndMove(QPoint from, QPoint to) {
        QTest::mousePress(host.window(), Qt::LeftButton, Qt::NoModifier, from);
        QPoint now = from;
        while (now != to) {
            const QPoint step = to - now;
            now += QPoint(std::clamp(step.x(), -4, 4), std::clamp(step.y(), -4, 4));
            QTest::mouseMove(host.window(), now);
        }
        QCoreApplication::processEvents();
    }
    void moveTo(QPoint to) {
        QTest::mouseMove(host.window(), to);
        QCoreApplication::processEvents();
    }
    void release(QPoint where) {
        QTest::mouseRelease(host.window(), Qt::LeftButton, Qt::NoModifier, where);
        settleState(host, [] { return true; });
        host.app.queue.runPending();
        QCoreApplication::processEvents();
    }
    /// Runs the drag's auto-scroll tick by tick, the window's events between, until `done` (at most 3,000
    /// ticks).
    bool scrollUntil(const std::function<bool()>& done) {
        for (int tick = 0; tick < 3000; ++tick) {
            if (done())
                return true;
            host.app.queue.advance(GroupDragScrollHandle::tickInterval);
            QCoreApplication::processEvents();
        }
        return done();
    }
    /// Where the drop line is drawn, in the list's content, once it holds still (it glides to a new seat),
    /// and whether it is.
    std::optional<double> lineY() {
        QQuickItem* line = host.drawnItem("dropLine");
        if (line == nullptr)
            return std::nullopt;
        double last = -1;
        settleState(host, [&] {
            drawFrames(host);
            const bool still = line->y() == last;
            last = line->y();
            return still;
        });
        if (!line->isVisible())
            return std::nullopt;
        return line->y() + line->height() / 2;
    }

    ViewTestHost host;
    std::unique_ptr<ConversationPreviewCenter> center;
    std::unique_ptr<QmlConversationWells> wells;
    std::unique_ptr<QmlPanelView> view;
};

TEST_F(SessionListDragView,
       ACardDraggedFromTheTopRidesTheAutoScrollToAFarGroupAndLandsAtTheSeatItsLineShows) {
    const std::vector<std::string> order = heads();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(dragViewGroups));
    const std::string far = order.back();
    const std::string moved = cardsOf(order.front())[0];
    const std::vector<std::string> farCards = cardsOf(far);
    ASSERT_GE(farCards.size(), static_cast<std::size_t>(dragViewCardsPerGroup));
    ASSERT_EQ(row("card:" + farCards[1]), nullptr) << "the far group's rows are not made at the start";
    ASSERT_LT(made().size(), rowKeys().size());
    host.grab("session-list-drag-far-before");

    // Pressed in the card's body, pulled down to the list's bottom edge: the list scrolls under it.
    QQuickItem* card = row("card:" + moved);
    ASSERT_NE(card, nullptr);
    const QPoint press = at(card, {40, 30});
    const QPoint edge(press.x(), at(list(), {0, list()->height() - 8}).y());
    pressAndMove(press, edge);
    ASSERT_TRUE(scrollUntil([&] { return inView("card:" + farCards[2]); }))
        << "the auto-scroll never brought the far group's cards into view";

    // Held in the far group, between its second and third cards.
    const std::string before = farCards[2];
    const QPoint seat = at(row("card:" + before), {40, 8});
    moveTo(seat);
    drawFrames(host);
    host.grab("session-list-drag-far-card-line");
    const std::optional<double> line = lineY();
    ASSERT_TRUE(line) << "no drop line in the far group";
    QQuickItem* above = row("card:" + farCards[1]);
    QQuickItem* below = row("card:" + before);
    ASSERT_TRUE(above && below);
    EXPECT_GE(*line, above->y() + above->height() - 1) << "the line is drawn in the gap above " << before;
    EXPECT_LE(*line, below->y() + 1);
    EXPECT_NE(row("card:" + moved), nullptr) << "the dragged row is kept made while the list scrolled away";

    const std::size_t leftBehind = cardsOf(order.front()).size() - 1;
    release(seat);
    std::vector<std::string> expected = farCards;
    expected.insert(expected.begin() + 2, moved);
    EXPECT_TRUE(settleState(host, [&] { return cardsOf(far) == expected; }))
        << ::testing::PrintToString(cardsOf(far));
    EXPECT_EQ(cardsOf(order.front()).size(), leftBehind);
    drawFrames(host);
    host.grab("session-list-drag-far-card-dropped");
}

TEST_F(SessionListDragView, AFoldedGroupDraggedPastHeadsNotMadeLandsWhereItsLineShows) {
    const std::vector<std::string> order = heads();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(dragViewGroups));
    ASSERT_EQ(row("head:" + order.back()), nullptr) << "the last head is not made at the start";

    // The second group's folded strip, brought to the top of the list (the first row is the list's current
    // one, which a list view never lets go).
    const std::string dragged = order[1];
    const std::vector<std::string> keys = rowKeys();
    const auto strip = std::ranges::find(keys, "head:" + dragged) - keys.begin();
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, static_cast<int>(strip)),
                              Q_ARG(int, 0));
    ASSERT_TRUE(settleState(host, [&] { return inView("head:" + dragged); }));
    ASSERT_EQ(row("head:" + order.back()), nullptr);
    QQuickItem* head = row("head:" + dragged);
    ASSERT_NE(head, nullptr);
    const QPoint press = at(head, {30, head->height() / 2});
    const QPoint edge(press.x(), at(list(), {0, list()->height() - 8}).y());
    pressAndMove(press, edge);
    ASSERT_TRUE(scrollUntil([&] { return inView("head:" + order.back()); }));

    // Held just above the last head: the line sits in the gap between the last two groups.
    QQuickItem* last = row("head:" + order.back());
    const QPoint seat = at(last, {30, 4});
    moveTo(seat);
    drawFrames(host);
    host.grab("session-list-drag-far-head-line");
    const std::optional<double> line = lineY();
    ASSERT_TRUE(line);
    QQuickItem* lastCardAbove = row("card:" + cardsOf(order[dragViewGroups - 2]).back());
    ASSERT_NE(lastCardAbove, nullptr);
    EXPECT_GE(*line, lastCardAbove->y() + lastCardAbove->height() - 1);
    EXPECT_LE(*line, last->y() + 8);

    EXPECT_NE(row("head:" + dragged), nullptr) << "the dragged row is kept made while the list scrolled away";

    release(seat);
    std::vector<std::string> expected = order;
    expected.erase(expected.begin() + 1);
    expected.insert(expected.end() - 1, dragged);
    EXPECT_TRUE(settleState(host, [&] { return heads() == expected; })) << ::testing::PrintToString(heads());
}

// The rows made past the list's edge are ready for a flick, but hold their content out of the scene until
// they come into view: the software scene graph walks every node the window holds at each mascot frame.
TEST_F(SessionListDragView, RowsMadePastTheEdgeHoldTheirContentOutOfTheSceneUntilTheyComeIntoView) {
    const auto body = [&](QQuickItem* made) { return named(made, "rowBody"); };
    const double top = list()->property("contentY").toDouble();
    QQuickItem* below = nullptr;
    for (const auto& [key, made] : made()) {
        ASSERT_NE(body(made), nullptr) << key;
        const bool shown = made->y() + made->height() > top && made->y() < top + list()->height();
        EXPECT_EQ(body(made)->isVisible(), shown) << key;
        if (!shown && made->y() >= top + list()->height() && (below == nullptr || made->y() < below->y()))
            below = made;
    }
    ASSERT_NE(below, nullptr) << "no row is made past the list's lower edge";
    const double height = below->height();
    EXPECT_GT(height, 0) << "a row out of view keeps its height";

    list()->setProperty("contentY", below->y() + below->height() - list()->height());
    drawFrames(host);
    EXPECT_TRUE(body(below)->isVisible());
    EXPECT_EQ(below->height(), height);
}

TEST_F(SessionListDragView, TheMovesForAssistiveTechnologiesMoveRowsBesideRowsNotMade) {
    const std::vector<std::string> order = heads();
    // The lowest head the list made whose next group has no row made: "Move group down" takes it there.
    std::string label;
    const auto anyRowMade = [&](const std::string& group) {
        const std::vector<std::string> cards = cardsOf(group);
        return row("head:" + group) != nullptr || std::ranges::any_of(cards, [&](const std::string& id) {
                   return row("card:" + id) != nullptr;
               });
    };
    for (std::size_t seat = 0; seat + 1 < order.size() && label.empty(); ++seat)
        if (row("head:" + order[seat]) != nullptr && !anyRowMade(order[seat + 1]))
            label = order[seat];
    ASSERT_FALSE(label.empty()) << "every group has a row made";
    QAccessibleInterface* head =
        QAccessible::queryAccessibleInterface(named(row("head:" + label), "groupHeader"));
    ASSERT_TRUE(head && head->actionInterface());
    EXPECT_TRUE(head->actionInterface()->actionNames().contains("Move group down"));
    head->actionInterface()->doAction("Move group down");
    std::vector<std::string> expected = order;
    const auto moved = std::ranges::find(expected, label);
    std::iter_swap(moved, moved + 1);
    EXPECT_TRUE(settleState(host, [&] { return heads() == expected; })) << ::testing::PrintToString(heads());

    // In the big group, brought to the list's top, the lowest card made moves down past its neighbour,
    // whose row is not made.
    std::string big;
    for (const std::string& each : heads())
        if (cardsOf(each).size() == dragViewBigGroupCards)
            big = each;
    const std::vector<std::string> keys = rowKeys();
    const auto headAt = std::ranges::find(keys, "head:" + big) - keys.begin();
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, static_cast<int>(headAt)),
                              Q_ARG(int, 0));
    QMetaObject::invokeMethod(list(), "forceLayout");
    std::vector<std::string> cards = cardsOf(big);
    std::optional<std::size_t> lowest;
    ASSERT_TRUE(settleState(host, [&] {
        for (std::size_t seat = 0; seat + 1 < cards.size(); ++seat)
            if (row("card:" + cards[seat]) != nullptr && row("card:" + cards[seat + 1]) == nullptr)
                lowest = seat;
        return lowest.has_value();
    })) << "the big group's cards are all made";
    QAccessibleInterface* card =
        QAccessible::queryAccessibleInterface(named(row("card:" + cards[*lowest]), "sessionCard"));
    ASSERT_TRUE(card && card->actionInterface());
    EXPECT_TRUE(card->actionInterface()->actionNames().contains("Move card down"));
    card->actionInterface()->doAction("Move card down");
    std::swap(cards[*lowest], cards[*lowest + 1]);
    EXPECT_TRUE(settleState(host, [&] { return cardsOf(big) == cards; }))
        << ::testing::PrintToString(cardsOf(big));
}

} // namespace
} // namespace vidav::testing
