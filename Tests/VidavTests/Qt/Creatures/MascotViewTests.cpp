// The mascot view from QML over the real stage: a real creature cast in a settings store of its own, a real
// animation gate and the real mascot clocks on a main queue the test turns by hand, in a window of its own.
// Which painter it loads with what, when the celebration's sparks tick, and that nothing stays posted once
// nothing may move.
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Qt/Creatures/MascotOverlayLayer.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class MascotViewStageTest : public ::testing::Test {
protected:
    InMemorySettingsBackend settings;
    ManualMainQueue queue;
    MascotGateNotices notices;
    MascotAnimationGate gate{queue, notices};
    CreatureCast cast{[this]() -> SettingsBackend& { return settings; }};
    std::shared_ptr<void> stage = MascotStageHub::install(
        {&queue, VidavClock{[this] { return queue.now(); }}, &gate, &cast, &settings});
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;

    void TearDown() override {
        view.reset();
        window.reset();
        stage.reset();
    }

    /// A mascot view in a shown window: only a mascot on screen ticks.
    QQuickItem* show(const QString& properties) {
        QQmlComponent component(&engine);
        component.setData(("import Vidav\nMascotView { " + properties + " }\n").toUtf8(), QUrl());
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_NE(view, nullptr) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(64, 64);
        if (view)
            view->setParentItem(window->contentItem());
        window->show();
        return view.get();
    }
    /// The painter loaded now: "creature" or "rodar" (a replaced one may linger until deleted).
    QQuickItem* painter() const {
        auto* loader = view->findChild<QQuickItem*>("mascotPainter");
        return loader != nullptr ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    MascotOverlayLayer* layer() const { return view->findChild<MascotOverlayLayer*>("mascotOverlay"); }
};

TEST_F(MascotViewStageTest, ThePainterFollowsTheCastingAndRebuildsWhenTheCastPublishes) {
    show("sessionKey: \"s1\"; status: \"working\"; size: 38");
    ASSERT_NE(painter(), nullptr);
    // A rule for every claude card: the view recasts at once.
    cast.setRule(CreatureRule{CreatureRuleScope::cli, "claude", CreatureRuleAssignment::fixed,
                              std::string("pindle"), std::nullopt, TimePoint{}});
    ASSERT_EQ(painter()->objectName(), "creature");
    EXPECT_EQ(painter()->property("speciesId").toString(), "pindle");
    EXPECT_EQ(painter()->property("status").toString(), "working");
    EXPECT_EQ(painter()->property("size").toDouble(), 38);

    cast.setRule(CreatureRule{CreatureRuleScope::cli, "claude", CreatureRuleAssignment::rotate, std::nullopt,
                              std::string(CreatureCast::rodarStarlightPool), TimePoint{}});
    ASSERT_EQ(painter()->objectName(), "rodar");
    EXPECT_EQ(painter()->property("skin").toString(), "starlight");

    view->setProperty("forceOriginal", true);
    EXPECT_EQ(painter()->property("skin").toString(), "classic");
    view->setProperty("source", "virare");
    EXPECT_FALSE(painter()->property("atEase").toBool()) << "working is not at ease";
    view->setProperty("status", "idle");
    EXPECT_TRUE(painter()->property("atEase").toBool());
}

TEST_F(MascotViewStageTest, TheSpeedSettingReachesThePaintersAndZeroHoldsTheSparksAtTimeZero) {
    show("overlay: \"celebrate\"; size: 32");
    EXPECT_EQ(painter()->property("speed").toDouble(), 1.0);
    ASSERT_TRUE(layer()->ticking());
    EXPECT_GT(layer()->sceneTime(), 1e8) << "seconds since the reference date while ticking";

    settings.setValue("mascotSpeed", 0);
    EXPECT_EQ(painter()->property("speed").toDouble(), 0.0);
    queue.advance(500ms);
    EXPECT_TRUE(layer()->ticking()) << "the scene ticks";
    EXPECT_EQ(layer()->sceneTime(), 0.0) << "but stays at t = 0";

    settings.setValue("mascotSpeed", 50);
    queue.advance(130ms);
    const double sceneSeconds =
        std::chrono::duration<double>(queue.now().time_since_epoch()).count() - 978307200;
    EXPECT_NEAR(layer()->sceneTime(), sceneSeconds * 0.5, 0.2);
}

TEST_F(MascotViewStageTest, NothingTicksOrStaysPostedWhileTheGateOrTheContainerSaysStill) {
    show("overlay: \"celebrate\"");
    ASSERT_TRUE(layer()->ticking());
    EXPECT_GT(queue.pendingCount(), 0U);

    gate.setPanelVisible(false);
    EXPECT_FALSE(view->property("animationsActive").toBool());
    EXPECT_FALSE(painter()->property("animationsActive").toBool());
    EXPECT_FALSE(layer()->ticking());
    EXPECT_EQ(queue.pendingCount(), 0U) << "no clock wake-up left behind";
    EXPECT_EQ(layer()->sceneTime(), 0.0) << "the still frame at t = 0";

    view->setProperty("animatesWhilePanelHidden", true);
    EXPECT_TRUE(layer()->ticking());

    // The container's word wins over the gate (the thumbnails).
    view->setProperty("ambientAnimationsActive", false);
    EXPECT_FALSE(layer()->ticking());
    EXPECT_EQ(queue.pendingCount(), 0U);

    // Back to motion: a new epoch, handed to the painters.
    view->setProperty("ambientAnimationsActive", true);
    view->setProperty("animatesWhilePanelHidden", false);
    const int before = painter()->property("animationEpoch").toInt();
    gate.setPanelVisible(true);
    EXPECT_EQ(painter()->property("animationEpoch").toInt(), before + 1);
    EXPECT_TRUE(layer()->ticking());

    // Reduce motion: one still star, no clock.
    gate.start();
    notices.publish({MascotGateNotice::Kind::reduceMotion, true});
    queue.runPending();
    EXPECT_FALSE(layer()->ticking());
    EXPECT_EQ(layer()->currentFills().size(), 5U);
    EXPECT_EQ(queue.pendingCount(), 0U);
}

TEST_F(MascotViewStageTest, OnlyAViewOnScreenTicksAndNothingStaysPostedOffIt) {
    show("overlay: \"celebrate\"; status: \"working\"");
    ASSERT_TRUE(layer()->ticking());
    ASSERT_TRUE(painter()->property("ticking").toBool());
    // The view hidden, then its window.
    for (const bool byWindow : {false, true}) {
        const auto show = [&](bool shown) { byWindow ? window->setVisible(shown) : view->setVisible(shown); };
        show(false);
        EXPECT_FALSE(layer()->ticking()) << byWindow;
        EXPECT_FALSE(painter()->property("ticking").toBool()) << byWindow;
        EXPECT_EQ(queue.pendingCount(), 0U) << byWindow;
        EXPECT_TRUE(view->property("animationsActive").toBool()) << "the gate still allows motion";
        show(true);
        EXPECT_TRUE(layer()->ticking()) << byWindow;
        EXPECT_TRUE(painter()->property("ticking").toBool()) << byWindow;
    }
}

TEST_F(MascotViewStageTest, AViewScrolledPastAClippingParentOrTheWindowsEdgeStopsTickingUntilItIsBack) {
    show("overlay: \"celebrate\"; status: \"working\"; size: 20");
    // A list's viewport: it clips, and the rows it keeps past its edge are still visible items.
    QQuickItem viewport(window->contentItem());
    viewport.setClip(true);
    viewport.setSize({40, 40});
    view->setParentItem(&viewport);
    const auto placedAt = [&](QPointF at) {
        view->setPosition(at);
        // Where the view lies is read at the window's next frame, as a scroll or a layout draws one.
        (void)window->grabWindow();
        return std::pair{layer()->ticking(), painter()->property("ticking").toBool()};
    };
    EXPECT_EQ(placedAt({10, 10}), std::pair(true, true)) << "in view";
    EXPECT_EQ(placedAt({10, 50}), std::pair(false, false)) << "below the viewport's edge";
    EXPECT_EQ(queue.pendingCount(), 0U) << "nothing posted for a mascot out of view";
    EXPECT_EQ(placedAt({10, 30}), std::pair(true, true)) << "half in view";
    viewport.setClip(false);
    viewport.setSize({200, 200});
    EXPECT_EQ(placedAt({100, 10}), std::pair(false, false)) << "past the window's edge";
    EXPECT_EQ(placedAt({50, 10}), std::pair(true, true)) << "back in the window";
    // A parent drawn at half its size brings the same place back inside the window.
    QQuickItem shrunk(&viewport);
    shrunk.setTransformOrigin(QQuickItem::TopLeft);
    shrunk.setScale(0.5);
    view->setParentItem(&shrunk);
    EXPECT_EQ(placedAt({100, 10}), std::pair(true, true)) << "past the edge but for a parent's scale";
    shrunk.setScale(1);
    EXPECT_EQ(placedAt({100, 10}), std::pair(false, false)) << "the parent at its own size again";
    view->setParentItem(&viewport);
}

TEST_F(MascotViewStageTest, ThePermissionMarkShowsOnlyOnAStillMascotWithoutAStaticTime) {
    show("overlay: \"permission\"; size: 16");
    EXPECT_TRUE(layer()->currentFills().empty()) << "animating: no sign";
    view->setProperty("ambientAnimationsActive", false);
    const auto still = layer()->currentFills();
    ASSERT_EQ(still.size(), 5U);
    // The backing starts half a cell outside the mascot's corner, which lies one cell into the layer.
    EXPECT_EQ(still[0].x, 0.5);
    EXPECT_EQ(layer()->x(), -1.0);
    view->setProperty("staticTime", 0.7);
    EXPECT_TRUE(layer()->currentFills().empty());
    view->setProperty("staticTime", 0);
    EXPECT_EQ(layer()->currentFills().size(), 5U);
}

TEST_F(MascotViewStageTest, WithoutAnInstalledStageAViewDrawsStillAndGoingAwayLeavesNothingPosted) {
    show("overlay: \"celebrate\"");
    ASSERT_TRUE(layer()->ticking());
    stage.reset();
    EXPECT_FALSE(layer()->ticking()) << "the clocks went: the sparks stand still";
    EXPECT_EQ(layer()->currentFills().size(), 3U);
    EXPECT_TRUE(view->property("animationsActive").toBool()) << "an open gate without an installation";
}

} // namespace
} // namespace vidav
