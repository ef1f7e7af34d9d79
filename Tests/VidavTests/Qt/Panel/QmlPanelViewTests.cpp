// The panel view's model over a real application state moved by hook payloads: it follows the state once per
// turn, and its buttons and pointer reports reach the settings, the actions and the hover machine.
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/SessionList/QmlSessionListRows.h"

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/L10n/L10n.h"

#include "../../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class QmlPanelViewTests : public ::testing::Test, public PanelButtonActions {
protected:
    static constexpr double notchHeight = 32;

    testing::PanelHookScenario scenario;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    int settingsShown = 0;
    int terminated = 0;
    ConversationPreviewCenter wells{{scenario.queue, scenario.settings, scenario.clock.clock(), {}, {}}};
    MascotGateNotices gateNotices;
    MascotAnimationGate gate{scenario.queue, gateNotices};
    std::unique_ptr<QmlPanelView> view;
    int changes = 0;

    void SetUp() override { makeView(Duration::zero()); }

    void makeView(Duration presentationGap) {
        view.reset();
        QmlPanelView::Setup setup;
        setup.presentationGap = presentationGap;
        setup.notchHeight = notchHeight;
        setup.notchW = 180;
        setup.screenWidth = 1280;
        setup.actions = this;
        setup.clock = scenario.clock.clock();
        setup.animationGate = &gate;
        gate.start();
        view = std::make_unique<QmlPanelView>(scenario.state->panel(), scenario.queue, scenario.settings,
                                              l10n, wells, std::move(setup));
        QObject::connect(view.get(), &QmlPanelView::changed, [this] { ++changes; });
        settle();
        changes = 0;
    }

    void settle() { scenario.queue.runPending(); }

    void showSettings() override { ++settingsShown; }
    void terminate() override { ++terminated; }

    /// The panel window over the view, as the application makes it. The window builds its view in the
    /// background, a slice at a time: this drives the slices and Qt's loader until the view's column is
    /// there.
    std::unique_ptr<QObject> panelWindow(QQmlEngine& engine) {
        engine.setIncubationController(&incubation);
        QQmlComponent component(&engine);
        component.setData("import Vidav\nPanelWindow {}\n", QUrl());
        std::unique_ptr<QObject> window(component.create());
        EXPECT_NE(window, nullptr) << component.errorString().toStdString();
        if (window == nullptr)
            return window;
        window->setProperty("panelModel", QVariant::fromValue<QObject*>(view.get()));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        const auto built = [&] {
            return window->findChild<QQuickItem*>("panelColumn") != nullptr &&
                   incubation.incubatingObjectCount() == 0;
        };
        while (!built() && std::chrono::steady_clock::now() < deadline) {
            incubation.incubateFor(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_TRUE(built()) << "the view was never built";
        return window;
    }

    QQmlIncubationController incubation;

    /// Moves the state's clock and the main queue together.
    void after(Duration delay) {
        scenario.clock.advance(delay);
        scenario.queue.advance(delay);
        settle();
    }

    /// The list's rows as the model holds them: each row's key, in order.
    QStringList rowKeys() const {
        QStringList keys;
        QAbstractItemModel* model = view->listRows();
        for (int row = 0; row < model->rowCount(); ++row)
            keys << model->data(model->index(row, 0), model->roleNames().key("key")).toString();
        return keys;
    }

    QStringList buttonIcons() const {
        QStringList icons;
        for (const auto& button : view->buttons())
            icons << button.toMap().value("icon").toString();
        return icons;
    }
};

TEST_F(QmlPanelViewTests, FollowsTheStateOncePerTurn) {
    EXPECT_EQ(view->band(), "idleBar");
    EXPECT_EQ(view->idleReason(), "Nothing running");
    EXPECT_TRUE(rowKeys().isEmpty());

    // One hook event changes several fields of the state; the view recomputes once for all of them.
    scenario.working("s1", "Bash");
    EXPECT_EQ(view->band(), "idleBar") << "nothing changes before the turn";
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->band(), "compactRow");
    EXPECT_EQ(view->middle(), "toolStatus") << "without a notch the middle shows the tool status";
    EXPECT_EQ(view->statusTool(), "Bash");
    EXPECT_TRUE(view->writing());
    EXPECT_EQ(view->countText(), "1");
    EXPECT_EQ(view->wingMascot().value("status").toString(), "busy") << "the wing's creature works too";
    EXPECT_EQ(view->wingMascot().value("overlay").toString(), "none");
    EXPECT_EQ(view->wingMascot().value("sessionKey").toString(), "s1");
    EXPECT_FALSE(view->gradientFill());
    EXPECT_GT(view->panelWidth(), 0);
    EXPECT_TRUE(rowKeys().isEmpty()) << "the list has rows only while it is open";

    settle();
    EXPECT_EQ(changes, 1) << "no change, no refresh";

    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    EXPECT_EQ(rowKeys(), (QStringList{"head:project", "card:s1"}));
    const QVariantMap card = qobject_cast<QmlSessionListRows*>(view->listRows())->get(1);
    EXPECT_EQ(card.value("kind").toString(), "card");
    EXPECT_EQ(card.value("sessionId").toString(), "s1");
    EXPECT_EQ(card.value("sectionKind").toString(), "workspace");
    EXPECT_NE(view->card("s1"), nullptr);
    EXPECT_EQ(view->card("nobody"), nullptr);
}

TEST_F(QmlPanelViewTests, ChangesPouringInArePresentedTogetherOnceTheGapFromTheLastPresentationIsUp) {
    makeView(100ms);
    scenario.state->setSurface(ZidizeSurface::sessionList());
    after(1s);
    scenario.clock.advance(1s);

    // After a quiet while a change is presented in the next turn, as without a gap.
    changes = 0;
    scenario.working("s1", "Bash");
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(rowKeys().contains("card:s1"));
    EXPECT_EQ(view->countText(), "1");

    // Those that come within the gap wait for its end, and the list's rows, the cards and the pill then
    // change in one presentation.
    scenario.working("s2", "Bash");
    settle();
    after(40ms);
    scenario.working("s3", "Bash");
    settle();
    EXPECT_EQ(changes, 1) << "nothing is presented within the gap";
    EXPECT_FALSE(rowKeys().contains("card:s2"));
    EXPECT_EQ(view->countText(), "1");
    after(60ms);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(rowKeys().contains("card:s2"));
    EXPECT_TRUE(rowKeys().contains("card:s3"));
    EXPECT_EQ(view->countText(), "3");
    after(1s);
    EXPECT_EQ(changes, 2) << "nothing is left to present";

    // What the user does is drawn at once, within the gap too, and brings what the state held with it.
    scenario.working("s4", "Bash");
    settle();
    scenario.working("s5", "Bash");
    settle();
    EXPECT_EQ(view->countText(), "4") << "s5 waits for the gap";
    view->hoverMoved(5);
    settle();
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(rowKeys().contains("card:s5"));
    EXPECT_EQ(view->countText(), "5");
    after(150ms);
    EXPECT_EQ(changes, 4) << "the held presentation went with the user's";

    // So does the panel closing, though it comes through the state.
    after(1s);
    scenario.working("s6", "Bash");
    settle();
    scenario.working("s7", "Bash");
    settle();
    const int before = changes;
    scenario.state->setSurface(ZidizeSurface::collapsed());
    settle();
    EXPECT_EQ(changes, before + 1);
    EXPECT_FALSE(view->expanded());
    EXPECT_EQ(view->countText(), "7");
}

TEST_F(QmlPanelViewTests, TheDecorationsRestWhileTheAnimationGateSaysNothingCanBeSeen) {
    QQmlEngine engine;
    scenario.working("s1", "Bash");
    settle();
    ASSERT_TRUE(view->writing());
    const std::unique_ptr<QObject> window = panelWindow(engine);
    ASSERT_NE(window, nullptr);
    QObject* pulse = window->findChild<QObject*>("panelPulse");
    ASSERT_NE(pulse, nullptr);
    EXPECT_TRUE(view->decorationsAwake());
    EXPECT_TRUE(pulse->property("pulsing").toBool()) << "the caret blinks while a session writes";

    // Locked: the gate hears it on the next turn, and the caret's clock stops with the view's next change.
    changes = 0;
    gateNotices.publish({MascotGateNotice::Kind::screenLock, true});
    settle();
    EXPECT_FALSE(view->decorationsAwake());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(pulse->property("pulsing").toBool());
    EXPECT_FALSE(pulse->property("ticking").toBool());
    gateNotices.publish({MascotGateNotice::Kind::screenLock, false});
    settle();
    EXPECT_TRUE(view->decorationsAwake());
    EXPECT_TRUE(pulse->property("ticking").toBool());

    // A hidden panel rests its decorations too.
    gate.setPanelVisible(false);
    settle();
    EXPECT_FALSE(view->decorationsAwake());
    EXPECT_FALSE(pulse->property("pulsing").toBool());
}

TEST_F(QmlPanelViewTests, TheIdleBarSaysWhenHooksCannotReachThisInstance) {
    scenario.state->setHooksUnreachable(true);
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->band(), "idleBar");
    EXPECT_EQ(view->idleReason(), "Not receiving hooks");
    EXPECT_EQ(view->idleReasonTooltip().toStdString(), l10n["idle_hooks_unreachable_tooltip"]);

    // What the sweep derives does not hide it.
    scenario.state->setIdlePanelReason(IdlePanelReason::claudeAppNotWatched);
    settle();
    EXPECT_EQ(view->idleReason(), "Not receiving hooks");
    scenario.state->setHooksUnreachable(false);
    settle();
    EXPECT_EQ(view->idleReason(), "Not watching");
}

TEST_F(QmlPanelViewTests, AnEndedToolLingersTwoSecondsInTheMiddleStatus) {
    scenario.working("s1", "Bash");
    settle();
    scenario.send({{"hook_event_name", "PostToolUse"},
                   {"session_id", "s1"},
                   {"tool_name", "Bash"},
                   {"tool_use_id", "use-Bash"}});
    settle();
    EXPECT_EQ(view->statusTool(), "Bash") << "the ended tool still shows";
    after(1900ms);
    EXPECT_EQ(view->statusTool(), "Bash");
    after(200ms);
    EXPECT_EQ(view->statusTool(), "") << "the view refreshed by itself when the linger ended";
}

TEST_F(QmlPanelViewTests, TheOpenPanelRedrawsItsTimesEveryThirtySecondsAndTheCollapsedOneNever) {
    scenario.working("s1", "Bash");
    scenario.send({{"hook_event_name", "PostToolUse"},
                   {"session_id", "s1"},
                   {"tool_name", "Bash"},
                   {"tool_use_id", "use-Bash"}});
    settle();
    after(5s); // the ended tool's linger
    changes = 0;
    after(10min);
    EXPECT_EQ(changes, 0) << "collapsed, a working card's panel shows no time";

    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    changes = 0;
    after(29s);
    EXPECT_EQ(changes, 0);
    after(1s);
    EXPECT_EQ(changes, 1) << "the cards' clocks are redrawn";
    after(30s);
    EXPECT_EQ(changes, 2);

    scenario.state->setSurface(ZidizeSurface::collapsed());
    settle();
    changes = 0;
    after(10min);
    EXPECT_EQ(changes, 0) << "closed, the clock stopped";
}

TEST_F(QmlPanelViewTests, TheButtonsReachTheSettingsAndTheActions) {
    EXPECT_EQ(buttonIcons(), (QStringList{"speaker.slash", "gearshape", "power"}));
    view->pressButton(0);
    EXPECT_EQ(scenario.settings.boolean("soundEnabled"), true);
    settle();
    EXPECT_EQ(buttonIcons().first(), "speaker.wave.2") << "the sound button follows the setting";
    view->pressButton(1);
    EXPECT_EQ(settingsShown, 1);
    view->pressButton(2);
    EXPECT_EQ(terminated, 1) << "Quit runs the termination path";
    view->pressButton(3);
    view->pressButton(-1);
    EXPECT_EQ(settingsShown + terminated, 2) << "an index off the list does nothing";

    EXPECT_FALSE(view->focusLens());
    view->toggleFocusLens();
    EXPECT_EQ(scenario.settings.boolean("panelFocusLens"), true);
}

TEST_F(QmlPanelViewTests, HoveringTheZidizeOpensTheSessionListAndLeavingClosesIt) {
    scenario.working("s1");
    settle();
    view->hoverMoved(5);
    settle();
    EXPECT_EQ(view->hoverPhase(), "prehover");
    after(500ms);
    EXPECT_EQ(scenario.state->surface(), ZidizeSurface::sessionList());
    EXPECT_TRUE(view->expanded());
    EXPECT_EQ(view->content(), "sessionList");
    EXPECT_TRUE(view->gradientFill());
    EXPECT_TRUE(view->divider());
    EXPECT_EQ(view->topExtension(), 14);

    view->hoverEnded();
    after(500ms);
    EXPECT_EQ(scenario.state->surface(), ZidizeSurface::collapsed());
    EXPECT_FALSE(view->expanded());
    EXPECT_EQ(view->topExtension(), 3);
}

TEST_F(QmlPanelViewTests, HoveringTheIdleBarRevealsItsButtonsAndWidensIt) {
    const double width = view->panelWidth();
    view->hoverMoved(5);
    settle();
    EXPECT_TRUE(view->idleHovered());
    EXPECT_GT(view->panelWidth(), width);
    view->windowExit();
    after(300ms);
    EXPECT_FALSE(view->idleHovered());
    EXPECT_EQ(view->panelWidth(), width);
}

TEST_F(QmlPanelViewTests, TheCompletionCardListsOnlyItsSession) {
    scenario.working("s1");
    scenario.working("s2");
    settle();
    scenario.state->setSurface(ZidizeSurface::completionCard("s2"));
    settle();
    EXPECT_EQ(view->content(), "completionCard");
    EXPECT_EQ(rowKeys(), (QStringList{"card:s2", "expand"})) << "its card alone, and the way to the others";
    QObject* card = view->card("s2");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(view->card("s1"), nullptr) << "no card for a row not drawn";
    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    EXPECT_EQ(rowKeys(), (QStringList{"head:project", "card:s1", "card:s2"}));
    EXPECT_EQ(view->card("s2"), card) << "the card's model stays with its row";
    scenario.state->setSurface(ZidizeSurface::collapsed());
    settle();
    EXPECT_EQ(rowKeys(), (QStringList{"head:project", "card:s1", "card:s2"}))
        << "closed, the rows stay out of sight";
    EXPECT_EQ(view->card("s2"), card) << "and so do their cards";
}

// A closed list's cards are not presented while out of sight; the open presents every one of them, as what
// they say of the time is as old as the close, and a session gone meanwhile takes its row and card along.
TEST_F(QmlPanelViewTests, AClosedListsCardsWaitForTheOpenAndComeBackCurrent) {
    scenario.start("s1", "/work/alpha");
    scenario.start("s2", "/work/alpha");
    scenario.settings.setValue("autoExpandOnCompletion", false);
    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    const QPointer<QObject> card = view->card("s1");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(view->card("s2"), nullptr);
    const QVariantMap shown = card->property("card").toMap();

    scenario.state->setSurface(ZidizeSurface::collapsed());
    settle();
    after(10min);
    scenario.state->updateSessions([](SessionMap& sessions) { sessions.erase("s2"); });
    settle();
    ASSERT_TRUE(card) << "closing the list let its cards go";
    EXPECT_EQ(card->property("card").toMap(), shown) << "a card out of sight was presented";
    EXPECT_TRUE(rowKeys().contains("card:s2")) << "the closed list's rows changed";

    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    EXPECT_EQ(rowKeys(), (QStringList{"head:alpha", "card:s1"}));
    EXPECT_EQ(view->card("s1"), card) << "the open made the card anew";
    EXPECT_EQ(view->card("s2"), nullptr);
    EXPECT_NE(card->property("card").toMap(), shown) << "the open left the card's times as old as the close";
}

TEST_F(QmlPanelViewTests, APinnedSessionLightsTheGlowWhileCollapsedAndItsTextInTheLeftWing) {
    scenario.working("s1");
    settle();
    EXPECT_FALSE(view->glow());
    // The card asks for the user: it joins the needs-you list.
    const auto waiting = [&](AgentActivity status) {
        scenario.state->updateSessions([&](SessionMap& sessions) { sessions.at("s1").status = status; });
    };
    waiting(AgentActivity::needsInput);
    settle();
    EXPECT_TRUE(view->glow());
    EXPECT_EQ(view->needsYouText(), "1 NEEDS YOU \u00b7 <1m");
    EXPECT_TRUE(view->countSecondary());

    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    EXPECT_FALSE(view->glow()) << "never while expanded";
    scenario.state->setSurface(ZidizeSurface::collapsed());
    waiting(AgentActivity::working);
    settle();
    EXPECT_FALSE(view->glow()) << "the glow fades at once; the width relaxes later";
}

TEST_F(QmlPanelViewTests, TheListRowsReportInsertsRemovesAndMovesNeverAReset) {
    scenario.start("a", "/work/alpha");
    scenario.start("b", "/work/beta");
    scenario.start("c", "/work/beta");
    // A finished turn's completion card would list only its own row.
    scenario.settings.setValue("autoExpandOnCompletion", false);
    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    QAbstractItemModel* model = view->listRows();
    ASSERT_EQ(rowKeys(), (QStringList{"head:alpha", "card:a", "head:beta", "card:b", "card:c"}));
    // What the model reported, as a list view hears it.
    QList<int> changedRows;
    QList<int> inserted;
    QList<int> removed;
    QList<int> moved;
    int resets = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             changedRows << row;
                     });
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted << first << last; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed << first << last; });
    QObject::connect(
        model, &QAbstractItemModel::rowsMoved,
        [&](const QModelIndex&, int first, int, const QModelIndex&, int to) { moved << first << to; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // The card goes to work: it moves up in its group, reported as a move of its row alone.
    scenario.prompt("c");
    scenario.preTool("c", "Bash");
    settle();
    EXPECT_EQ(rowKeys(), (QStringList{"head:alpha", "card:a", "head:beta", "card:c", "card:b"}));
    EXPECT_EQ(moved, (QList<int>{4, 3}));
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty());
    // The beta head changes with it (its archive list follows the cards' order); nothing else does.
    EXPECT_TRUE(std::ranges::all_of(changedRows, [](int row) { return row == 2; }))
        << ::testing::PrintToString(changedRows);
    moved.clear();

    // It asks for the user: it leaves its group for the needs-you section at the top, again as a move.
    const auto connection = scenario.permission("c", "ask-1");
    settle();
    EXPECT_EQ(rowKeys(),
              (QStringList{"head:NEEDS YOU", "card:c", "head:alpha", "card:a", "head:beta", "card:b"}));
    EXPECT_EQ(inserted, (QList<int>{0, 0})) << "only the needs-you head is new";
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_TRUE(removed.isEmpty());

    scenario.state->updateSessions([](SessionMap& sessions) { sessions.erase("a"); });
    settle();
    EXPECT_EQ(removed, (QList<int>{2, 3})) << "the emptied group's head and card, in one run";
    EXPECT_EQ(rowKeys(), (QStringList{"head:NEEDS YOU", "card:c", "head:beta", "card:b"}));
    EXPECT_EQ(resets, 0) << "never a reset";
}

TEST_F(QmlPanelViewTests, TheOpenListOfManySessionsMakesRowsOnlyForWhatFitsOnTheScreen) {
    constexpr int cardCount = 300;
    for (int i = 0; i < cardCount; ++i)
        scenario.working("many-" + std::to_string(i));
    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();
    ASSERT_EQ(view->listRows()->rowCount(), cardCount + 1) << "one group: its head and every card";

    QQmlEngine engine;
    const std::unique_ptr<QObject> window = panelWindow(engine);
    ASSERT_NE(window, nullptr);
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_NE(quickWindow, nullptr);
    // As tall as a small screen: the list can show only a part of its rows.
    quickWindow->setHeight(480);
    quickWindow->contentItem()->setSize(quickWindow->size());
    auto* list = window->findChild<QQuickItem*>("sessionList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    QMetaObject::invokeMethod(list, "forceLayout");

    // The list stops at the window's bottom and scrolls; its rows are those in view and a few beyond.
    // Within a pixel: the column sits on half-pixel edges.
    EXPECT_LE(list->mapToScene(QPointF(0, list->height())).y(), quickWindow->height() + 1);
    EXPECT_GT(list->height(), 0);
    auto* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    // The rows beyond the view are made in the background, a slice at a time: every slice runs first.
    const auto incubated = [&] {
        QMetaObject::invokeMethod(list, "forceLayout");
        for (int slice = 0; slice < 2000 && incubation.incubatingObjectCount() > 0; ++slice) {
            incubation.incubateFor(20);
            QCoreApplication::processEvents();
        }
        return incubation.incubatingObjectCount() == 0;
    };
    // Each card row made lies in view or within the list's small margin (200 points, a row more at most).
    const auto madeRowsLieNearTheView = [&](const char* where) {
        const double top = list->property("contentY").toDouble();
        std::vector<int> made;
        std::vector<double> far;
        for (const QQuickItem* child : content->childItems()) {
            if (child->objectName() != "sessionRow")
                continue;
            made.push_back(child->property("index").toInt());
            if (child->y() + child->height() < top - 200 - child->height() ||
                child->y() > top + list->height() + 200 + child->height())
                far.push_back(child->y());
        }
        EXPECT_FALSE(made.empty()) << where;
        EXPECT_EQ(far, std::vector<double>{})
            << where << ": rows made far from the view at " << top << " to " << top + list->height();
        EXPECT_LT(made.size(), std::size_t{cardCount / 4})
            << where << ": one row per card would be " << cardCount;
        return made;
    };
    ASSERT_TRUE(incubated());
    const std::vector<int> atTop = madeRowsLieNearTheView("at the top");
    EXPECT_EQ(*std::ranges::min_element(atTop), 1) << "the first card, under its head";
    EXPECT_TRUE(list->property("interactive").toBool());

    // Scrolled to its end, it has made the last rows and let the first ones go.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(incubated());
    const std::vector<int> atEnd = madeRowsLieNearTheView("at the end");
    EXPECT_EQ(*std::ranges::max_element(atEnd), cardCount) << "the last card";
    EXPECT_GT(*std::ranges::min_element(atEnd), *std::ranges::max_element(atTop));

    window->setProperty("panelModel", QVariant::fromValue<QObject*>(nullptr));
}

TEST_F(QmlPanelViewTests, TheChipRowHeadsTheOpenListAndItsNeedsYouChipLightsTheZoneUntilTheResetRuns) {
    scenario.start("asks");
    const auto held = scenario.permission("asks", "prompt-1");
    scenario.working("busy");
    scenario.state->setSurface(ZidizeSurface::sessionList());
    settle();

    QQmlEngine engine;
    const std::unique_ptr<QObject> window = panelWindow(engine);
    ASSERT_NE(window, nullptr);
    auto* row = window->findChild<QQuickItem*>("chipRow");
    auto* list = window->findChild<QQuickItem*>("sessionList");
    ASSERT_TRUE(row && list);
    ASSERT_TRUE(row->isVisible());
    EXPECT_GT(row->height(), 0);
    EXPECT_GE(list->mapToScene(QPointF(0, 0)).y(), row->mapToScene(QPointF(0, row->height())).y() - 0.5)
        << "the row sits above the list";
    QMetaObject::invokeMethod(list, "forceLayout");
    // A list's rows are items of its content, not its QObject children.
    const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == "zonePulse")
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child))
                return found;
        return nullptr;
    };
    QQuickItem* pulse = find(list);
    ASSERT_NE(pulse, nullptr) << "no needs-you plate";
    EXPECT_EQ(pulse->opacity(), 0);

    // The tap's reset waits on the main queue, so the lit plate holds until the queue moves on.
    QMetaObject::invokeMethod(view->chipRow(), "press", Q_ARG(QString, "needsYou"));
    const auto lit = [&](double opacity) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::abs(pulse->opacity() - opacity) > 0.001 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return std::abs(pulse->opacity() - opacity) <= 0.001;
    };
    EXPECT_TRUE(lit(0.16)) << pulse->opacity();
    after(SessionListController::zonePulseLife);
    EXPECT_TRUE(lit(0)) << pulse->opacity();

    window->setProperty("panelModel", QVariant::fromValue<QObject*>(nullptr));
}

TEST_F(QmlPanelViewTests, TheExpandLinkUnderACompletionCardOpensTheWholeList) {
    scenario.working("s1");
    scenario.working("s3");
    scenario.working("s2");
    scenario.stop("s2");
    // The finished card is withheld from the whole list: its card goes as the list comes.
    scenario.settings.setValue("panelHidePending", true);
    scenario.state->setSurface(ZidizeSurface::completionCard("s2"));
    settle();
    QQmlEngine engine;
    const std::unique_ptr<QObject> window = panelWindow(engine);
    ASSERT_NE(window, nullptr);
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_NE(quickWindow, nullptr);
    quickWindow->setHeight(480);
    quickWindow->contentItem()->setSize(quickWindow->size());
    auto* list = window->findChild<QQuickItem*>("sessionList");
    ASSERT_NE(list, nullptr);
    QMetaObject::invokeMethod(list, "forceLayout");
    // Rows live in the list's items, not among the window's object children.
    const std::function<QQuickItem*(QQuickItem*, const QString&)> item = [&](QQuickItem* in,
                                                                             const QString& name) {
        for (QQuickItem* child : in->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = item(child, name))
                return found;
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    ASSERT_NE(item(list, "expandLink"), nullptr);
    QMetaObject::invokeMethod(view->listActions(), "expandHover", Q_ARG(bool, true));
    scenario.queue.advance(std::chrono::milliseconds(600));
    settle();
    EXPECT_EQ(view->content(), "sessionList");
    QMetaObject::invokeMethod(list, "forceLayout");
    EXPECT_EQ(item(list, "expandLink"), nullptr);
    window->setProperty("panelModel", QVariant::fromValue<QObject*>(nullptr));
}

TEST_F(QmlPanelViewTests, ThePanelWindowTellsWhereItsColumnIsDrawn) {
    QQmlEngine engine;
    const std::unique_ptr<QObject> window = panelWindow(engine);
    ASSERT_NE(window, nullptr);
    // Laid out as a shown window would be, without drawing it.
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_NE(quickWindow, nullptr);
    quickWindow->contentItem()->setSize(quickWindow->size());

    // The column hangs from the top centre, as wide as the zidize.
    const QRectF column = window->property("drawnColumn").toRectF();
    EXPECT_NEAR(column.width(), view->panelWidth(), 0.5);
    EXPECT_NEAR(column.center().x(), window->property("width").toDouble() / 2, 0.5);
    EXPECT_EQ(column.top(), 0);
    EXPECT_EQ(column.height(), notchHeight) << "collapsed, only the band";

    window->setProperty("panelModel", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_EQ(window->property("panelModel").value<QObject*>(), nullptr) << "the window lets go of its model";
}

} // namespace
} // namespace vidav
