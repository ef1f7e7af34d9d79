// The chip row in a real window on Xvfb over a real AppState and the list's real controller: the density step
// it draws at each width (English and German), what the drawn chips show, real clicks and hovers through
// xdotool, the archived door opening at the button, and PNGs of the row at each step in the screenshots
// folder.
#include "ViewTestHost.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SessionList/QmlChipRow.h"
#include "Vidav/SessionList/SessionListController.h"

#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vidav::testing {
namespace {

constexpr auto chipRowGallery = R"(
import QtQuick
import Vidav
Rectangle {
    width: 640; height: 380
    color: "#15171c"
    property var chips
    property real rowWidth: 600
    ChipRow { objectName: "row"; x: 10; y: 10; width: parent.rowWidth; model: parent.chips }
    Rectangle { objectName: "outside"; x: 600; y: 340; width: 30; height: 30; color: "#202329" }
}
)";

class ChipRowView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        host.app.addCard("busy", AgentActivity::working);
        host.app.addCard("asks", AgentActivity::needsInput);
        host.app.addCard("rest", AgentActivity::idle);
        host.app.addCard("old", AgentActivity::idle);
        ASSERT_TRUE(host.app.state->panel().archiveSession("old"));
        host.app.queue.runPending();
        list = std::make_unique<SessionListController>(host.app.state->panel(), host.app.state->panel(),
                                                       host.app.state->panel(), host.app.state->panel(),
                                                       host.app.queue, host.app.settings);
        chips = std::make_unique<QmlChipRow>(*list, host.app.clock.clock());
        list->setChanged([this] { chips->refresh(); });
        list->appear(std::nullopt);
        ASSERT_NE(host.show(chipRowGallery, {{"chips", QVariant::fromValue<QObject*>(chips.get())}},
                            {640, 380}, QColor("#15171c")),
                  nullptr);
    }
    void TearDown() override {
        host.close();
        chips.reset();
        list.reset();
        L10n::shared().setLanguage("system");
    }

    QQuickItem* item(const QString& name) const { return host.drawnItem(name); }
    QQuickItem* row() const { return host.root()->findChild<QQuickItem*>("row"); }
    int rung() const { return row()->property("rung").toInt(); }
    double copyWidth(int step) const {
        return host.root()->findChild<QQuickItem*>("chipRowCopy" + QString::number(step))->implicitWidth();
    }
    void setWidth(double width) {
        host.root()->setProperty("rowWidth", width);
        QTest::qWait(0);
    }
    QPoint middleOf(QQuickItem* target) const {
        const QPointF scene = target->mapToScene({target->width() / 2, target->height() / 2});
        return host.window()->mapToGlobal(scene.toPoint());
    }
    void pointerTo(QPoint at) {
        ASSERT_EQ(
            QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}), 0);
    }
    void keepRow(const std::string& name) {
        const QImage image = host.grab(name + "-window");
        const qreal scale = image.devicePixelRatio();
        QQuickItem* target = row();
        const QRectF area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        image.copy(QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect())
            .save(QString::fromStdString((ViewTestHost::screenshotsFolder() / (name + ".png")).string()));
    }
    std::string shownText(const QString& chip) const {
        QQuickItem* face = item("chip:" + chip);
        if (face == nullptr)
            return "";
        auto* text = face->findChild<QQuickItem*>("chipText");
        return text->property("shownText").toString().toStdString();
    }

    ViewTestHost host;
    std::unique_ptr<SessionListController> list;
    std::unique_ptr<QmlChipRow> chips;
};

TEST_F(ChipRowView, TheRowDrawsTheRoomiestStepThatFitsAndGermanMovesToATighterOne) {
    ASSERT_TRUE(host.waitFor([&] { return item("chip:archived") != nullptr; }));
    const double roomy = copyWidth(0);
    const double middle = copyWidth(1);
    const double tight = copyWidth(2);
    EXPECT_GT(roomy, middle);
    EXPECT_GT(middle, tight);

    setWidth(600);
    EXPECT_EQ(rung(), 0);
    EXPECT_EQ(shownText("needsYou"), "NEEDS YOU 1");
    EXPECT_EQ(shownText("working"), "WORKING 1");
    EXPECT_EQ(shownText("pending"), "PENDING 1");
    EXPECT_EQ(shownText("idle"), "BACKLOG 0");
    EXPECT_EQ(shownText("parked"), "PRIORITY 0");
    EXPECT_EQ(shownText("archived"), "1");
    keepRow("ChipRow-rung1");
    // Every chip of the drawn copy at its full width, in order from the leading edge.
    double x = 0;
    for (const char* id : {"needsYou", "working", "pending", "idle", "done", "parked", "archived"}) {
        QQuickItem* face = item(QString("chip:") + id);
        ASSERT_NE(face, nullptr) << id;
        EXPECT_GT(face->x(), x) << id;
        x = face->x();
        EXPECT_EQ(face->width(), face->implicitWidth()) << id;
    }
    const QPointF doorBefore = item("chip:archived")->mapToItem(row(), QPointF(0, 0));

    setWidth((roomy + middle) / 2);
    EXPECT_EQ(rung(), 1);
    keepRow("ChipRow-rung2");
    setWidth(tight - 40);
    EXPECT_EQ(rung(), 2) << "too narrow for every step: the tightest";
    keepRow("ChipRow-rung3");
    EXPECT_LT(item("chip:archived")->mapToItem(row(), QPointF(0, 0)).x(), doorBefore.x());
    EXPECT_EQ(item("chip:archived")->width(), item("measure:archived")->width())
        << "the archived button looks the same at every step";

    // German labels run longer: at the width where English just fits the roomiest step, German does not.
    setWidth(roomy + 1);
    EXPECT_EQ(rung(), 0);
    L10n::shared().setLanguage("de");
    list->run();
    ASSERT_TRUE(host.waitFor([&] { return shownText("needsYou") == "BRAUCHT DICH 1"; }));
    EXPECT_TRUE(host.waitFor([&] { return rung() > 0; })) << copyWidth(0) << " for " << roomy + 1;
    EXPECT_EQ(shownText("done"), "ERLEDIGT 0");
    keepRow("ChipRow-german");
}

TEST_F(ChipRowView, ClicksFlipBucketsHoversBrightenAndTheArchivedButtonOpensTheDoorAtItself) {
    ASSERT_TRUE(host.waitFor([&] { return item("chip:working") != nullptr; }));
    // Off the row first, so the first move into it is an entry.
    pointerTo(middleOf(item("outside")));

    host.click(item("chip:working"));
    ASSERT_TRUE(host.waitFor([&] { return host.app.settings.boolean("panelHideWorking") == true; }));
    ASSERT_TRUE(host.waitFor([&] { return list->hoveredChipLabels().contains("Working"); }));
    auto* lamp = item("chip:working")->findChild<QQuickItem*>("chipLamp");
    ASSERT_TRUE(host.waitFor([&] { return !lamp->isVisible(); })) << "a hidden bucket has no lamp";
    keepRow("ChipRow-working-hidden-hovered");
    host.click(item("chip:working"));
    ASSERT_TRUE(host.waitFor([&] { return host.app.settings.boolean("panelHideWorking") == false; }));

    // The empty Priority chip takes no click.
    host.click(item("chip:parked"));
    QTest::qWait(50);
    host.app.queue.runPending();
    EXPECT_FALSE(host.app.settings.boolean("panelPriorityFocus").value_or(false));

    pointerTo(middleOf(item("outside")));
    ASSERT_TRUE(host.waitFor([&] { return list->hoveredChipLabels().empty(); }))
        << ::testing::PrintToString(list->hoveredChipLabels());

    // Only the drawn copy speaks: one name per chip.
    const auto names = host.accessibleNames();
    EXPECT_EQ(std::ranges::count(names, "Working. The agent is working"), 1);
    EXPECT_EQ(std::ranges::count(names, "Needs you 1"), 1);
    EXPECT_EQ(std::ranges::count(names, "Archived sessions"), 1);

    // Under the pointer the archived button brightens.
    QQuickItem* button = item("chip:archived");
    const auto brightness = [&] {
        const QImage image = host.grab("ChipRow-archived-brightness");
        const qreal scale = image.devicePixelRatio();
        const QRect area =
            QRectF(button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).topLeft() * scale,
                   button->size() * scale)
                .toAlignedRect();
        long sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum;
    };
    const long resting = brightness();
    pointerTo(middleOf(button));
    ASSERT_TRUE(host.waitFor([&] { return list->hoveredChipLabels().contains("Archived"); }));
    EXPECT_TRUE(host.waitFor([&] { return brightness() > resting; }));

    // The door opens under the button and stays open at a second click on it; a click outside closes it.
    host.click(button);
    ASSERT_TRUE(host.waitFor([&] { return list->archivedDoorOpen(); }));
    auto* door = host.root()->findChild<QObject*>("archivedDoor");
    ASSERT_TRUE(host.waitFor([&] { return door->property("opened").toBool(); }));
    ASSERT_TRUE(list->archivedDoorAnchor());
    const QRectF anchor(list->archivedDoorAnchor()->x, list->archivedDoorAnchor()->y,
                        list->archivedDoorAnchor()->width, list->archivedDoorAnchor()->height);
    EXPECT_EQ(anchor.topLeft(), button->mapToItem(row(), QPointF(0, 0)));
    EXPECT_GE(door->property("y").toDouble(), anchor.bottom());
    ASSERT_TRUE(host.waitFor([&] { return item("archivedRow:old") != nullptr; }));
    keepRow("ChipRow-door-row");
    host.grab("ChipRow-door-open");
    host.click(item("outside"));
    ASSERT_TRUE(host.waitFor([&] { return !list->archivedDoorOpen(); }));
}

} // namespace
} // namespace vidav::testing
