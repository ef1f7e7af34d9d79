// The Behaviour page in a real settings window on the test display, over the real application state whose
// cards its hook events made: the first run's pickers and rows, the live counts of the hidden folders and
// automated runs, the idle editor's slider dragged with the real pointer storing once at release, the
// miniatures moving in step on the shared tick and standing still under reduce motion, and a pattern typed in
// and added.
#include "SettingsWindowViewFixture.h"
#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/AppState/AppStateSettingsCards.h"
#include "Vidav/Qt/SettingsUI/NotchMiniature.h"
#include "Vidav/Qt/SettingsUI/QmlBehaviorPage.h"
#include "Vidav/SettingsUI/NotchMiniAnim.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vidav {
namespace {

class BehaviorPageView : public testing::SettingsWindowView {
protected:
    BehaviorPageView() {
        controller.setSessionCards(settingsSessionCards(*app.state));
        controller.setReduceMotion(&reduceMotion);
        settings->observeKey("sessionTimeout", [this] { ++timeoutWrites; });
    }
    ~BehaviorPageView() override {
        // The page follows the state and the reduce-motion setting: it goes before them.
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setSessionCards({});
        controller.setReduceMotion(nullptr);
    }

    /// A card its agent's hooks started in `cwd`.
    void start(const std::string& id, const std::string& cwd) {
        app.state->handleEvent(testing::parseHookEvent(JSONValue{
            {"hook_event_name", "SessionStart"}, {"session_id", id}, {"cwd", cwd}, {"source", "startup"}}));
        app.state->handleEvent(testing::parseHookEvent(
            JSONValue{{"hook_event_name", "UserPromptSubmit"}, {"session_id", id}, {"prompt", "go"}}));
        app.queue.runPending();
    }
    /// `until`, with the state's notices delivered too: the page hears the cards change from them.
    bool live(const std::function<bool()>& condition) {
        return until([&] {
            app.queue.runPending();
            return condition();
        });
    }
    QmlBehaviorPage* model() const {
        QQuickItem* page = one("behaviorPage");
        return page ? qobject_cast<QmlBehaviorPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    bool openOnBehavior() {
        if (!openAndShown())
            return false;
        host.view()->select("behavior");
        return until([&] { return one("behaviorPage") != nullptr && model() != nullptr; });
    }
    QString textOf(const QString& name) const {
        QQuickItem* item = one(name);
        return item ? item->property("text").toString() : QString("<no %1>").arg(name);
    }
    QString boxText(const QString& name) const {
        QQuickItem* box = one(name);
        return box ? box->property("displayText").toString() : QString("<no %1>").arg(name);
    }
    /// Scrolls the page until `item` is in its window.
    void show(QQuickItem* item) { scrollIntoView("behaviorPage", item); }
    std::vector<NotchMiniature*> miniatures() const {
        std::vector<NotchMiniature*> found;
        for (QQuickItem* item : testing::itemsNamed(host.window()->contentItem(), "behaviorMiniature-"))
            if (auto* mini = qobject_cast<NotchMiniature*>(item))
                found.push_back(mini);
        return found;
    }
    NotchMiniature* miniature(const QString& animation) const {
        return qobject_cast<NotchMiniature*>(one("behaviorMiniature-" + animation));
    }
    QPoint onScreen(QQuickItem* item, QPointF at) const {
        return host.window()->mapToGlobal(item->mapToScene(at).toPoint());
    }
    /// What the window shows once the switches' handles have moved to where the model put them.
    void grab(const std::string& name) const {
        QTest::qWait(400);
        testing::grabAs(host.window(), name);
    }

    testing::AppStateFixture app;
    ReduceMotionSetting reduceMotion;
    int timeoutWrites = 0;
};

TEST_F(BehaviorPageView, FirstRunShowsThePresetsTheLiveCountsAndMiniaturesInStep) {
    start("secret-a", "/home/dev/secret-project/api");
    start("secret-b", "/home/dev/secret-project/web");
    start("open", "/home/dev/open-project");
    settings->setValue("hiddenSessionCwdPatterns", "secret-project,nowhere");
    ASSERT_TRUE(openOnBehavior());
    EXPECT_EQ(host.window()->title(), "Behavior");

    EXPECT_EQ(boxText("cleanupPicker-idleBox"), "6 hours");
    EXPECT_EQ(boxText("cleanupPicker-decayBox"), "12 hours");
    EXPECT_EQ(boxText("rotationIntervalBox"), "5 seconds");
    struct Shown {
        const char* row;
        bool on;
    };
    for (const Shown each :
         {Shown{"behaviorRow-hideInFullscreen", true}, Shown{"behaviorRow-hideWhenNoSession", false},
          Shown{"behaviorRow-collapseOnMouseLeave", true},
          Shown{"behaviorRow-autoCollapseAfterSessionJump", false},
          Shown{"behaviorRow-hapticOnHover", false}}) {
        QQuickItem* toggle = one("behaviorSwitch", one(each.row));
        ASSERT_NE(toggle, nullptr) << each.row;
        EXPECT_EQ(toggle->property("checked").toBool(), each.on) << each.row;
    }
    EXPECT_TRUE(one("behaviorSwitch-dismissOnOutsideClick")->property("checked").toBool());
    EXPECT_EQ(one("hapticIntensity"), nullptr) << "hidden while haptics are off";
    EXPECT_EQ(one("cleanupEditor-idle"), nullptr);
    EXPECT_EQ(textOf("previewHeightValue"), "140 pt");
    EXPECT_EQ(one("hoverDelay"), nullptr);
    ASSERT_EQ(miniatures().size(), 5u);
    for (NotchMiniature* mini : miniatures())
        EXPECT_TRUE(mini->ticking()) << mini->animation().toStdString();
    grab("settings-behavior-top");

    // The counts of the folder patterns and the automated runs, live.
    QQuickItem* secret = one("hiddenPattern-secret-project");
    ASSERT_NO_FATAL_FAILURE(show(secret));
    EXPECT_EQ(one("hiddenPatternMatches", secret)->property("text").toString(), "2 hidden");
    EXPECT_EQ(one("hiddenPatternMatches", one("hiddenPattern-nowhere"))->property("text").toString(),
              "0 hidden");
    EXPECT_EQ(textOf("headlessRunsStatus"), "Nothing hidden now");
    app.state->updateSessions([](SessionMap& cards) { cards.at("open").entrypoint = "sdk-ts"; });
    ASSERT_TRUE(live([&] { return textOf("headlessRunsStatus") == "1 hidden now"; }))
        << textOf("headlessRunsStatus").toStdString();
    const int revision = model()->revision();
    start("secret-c", "/home/dev/secret-project/cli");
    ASSERT_TRUE(live([&] {
        return one("hiddenPatternMatches", one("hiddenPattern-secret-project"))->property("text") ==
               "3 hidden";
    }));
    EXPECT_EQ(model()->revision(), revision) << "a card's change redraws the counts, not the pickers";
    grab("settings-behavior-hidden-sessions");

    // Two miniatures of one loop length stand at one loop position, a tick at most apart, and move on.
    NotchMiniature* fullscreen = miniature("hideFullscreen");
    NotchMiniature* noSession = miniature("hideNoSession");
    ASSERT_NE(fullscreen, nullptr);
    ASSERT_NE(noSession, nullptr);
    const double first = fullscreen->shownTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fullscreen->shownTime() > first + 0.05; }, 10000));
    for (int look = 0; look < 5; ++look) {
        const double apart = std::abs(fullscreen->shownTime() - noSession->shownTime());
        EXPECT_LE(apart, NotchMiniature::tickMilliseconds / 1000.0 + 1e-6);
        EXPECT_NEAR(fullscreen->loopPosition(), noSession->loopPosition(), 0.03 / 3.5 + 1e-6);
        QTest::qWait(40);
    }
    EXPECT_NEAR(fullscreen->shownTime(), NotchMiniature::referenceSeconds(), 1.0) << "on the wall clock";
}

TEST_F(BehaviorPageView, TheIdleSliderDraggedByThePointerStoresOnceAtRelease) {
    ASSERT_TRUE(openOnBehavior());
    // Haptics switched on by a click show the intensity picker on "Light".
    QQuickItem* haptics = one("behaviorSwitch", one("behaviorRow-hapticOnHover"));
    ASSERT_NO_FATAL_FAILURE(show(haptics));
    click(haptics);
    ASSERT_TRUE(until([&] { return one("hapticIntensity") != nullptr; }));
    EXPECT_EQ(settings->boolean("hapticOnHover"), true);
    const auto pressed = [&] {
        std::string shown;
        for (QQuickItem* segment : testing::itemsNamed(one("hapticIntensity"), "hapticIntensitySegment-"))
            if (segment->property("checked").toBool())
                shown += segment->property("text").toString().toStdString() + " ";
        return shown;
    };
    EXPECT_EQ(pressed(), "Light ");
    EXPECT_EQ(settings->storedValue("hapticIntensity"), std::nullopt);
    // A click on another segment stores it and moves the pressed one.
    ASSERT_NO_FATAL_FAILURE(show(one("hapticIntensitySegment-2")));
    click(one("hapticIntensitySegment-2"));
    ASSERT_TRUE(until([&] { return settings->integer("hapticIntensity") == 3; }));
    EXPECT_EQ(pressed(), "Strong ");

    model()->choosePicker("idle", static_cast<int>(model()->pickerTitles("idle").size()) - 1);
    ASSERT_TRUE(until([&] { return one("cleanupEditor-idle") != nullptr; }));
    EXPECT_EQ(boxText("cleanupPicker-idleBox"), "Custom\u2026");
    EXPECT_EQ(textOf("cleanupReadout-idle"), "6 h");
    EXPECT_EQ(settings->boolean("sessionCleanupCustomArmed"), true);
    EXPECT_EQ(settings->integer("sessionTimeout"), std::nullopt) << "nothing stored by the choice";
    QQuickItem* slider = one("cleanupSlider-idle");
    ASSERT_NO_FATAL_FAILURE(show(slider));
    grab("settings-behavior-custom-editor");

    auto* handle = slider->property("handle").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    const QPoint from = onScreen(handle, QPointF(handle->width() / 2, handle->height() / 2));
    const double travel = slider->property("availableWidth").toDouble();
    // 40 of the slider's 167 hours to the right, in steps, then released.
    const int to = from.x() + static_cast<int>(std::lround(travel * 40.0 / 167.0));
    desktop.run("xdotool mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()) +
                " mousedown 1");
    ASSERT_TRUE(until([&] { return slider->property("pressed").toBool(); }));
    for (int step = 1; step <= 8; ++step)
        desktop.run("xdotool mousemove " + std::to_string(from.x() + (to - from.x()) * step / 8) + " " +
                    std::to_string(from.y()));
    ASSERT_TRUE(until([&] { return model()->stagedHours("idle") > 30; })) << model()->stagedHours("idle");
    EXPECT_EQ(timeoutWrites, 0) << "nothing stored while dragged";
    const QString during = textOf("cleanupReadout-idle");
    EXPECT_TRUE(during.endsWith(" h")) << during.toStdString();
    grab("settings-behavior-custom-dragging");
    desktop.run("xdotool mouseup 1");
    ASSERT_TRUE(until([&] { return timeoutWrites > 0; }));
    QTest::qWait(100);
    queue.runPending();
    EXPECT_EQ(timeoutWrites, 1);
    const int hours = model()->stagedHours("idle");
    EXPECT_NEAR(hours, 46, 3);
    EXPECT_EQ(settings->integer("sessionTimeout"), hours * 60);
    EXPECT_EQ(textOf("cleanupReadout-idle"), QString::number(hours) + " h");
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), hours) << "the thumb stands on a whole hour";
}

TEST_F(BehaviorPageView, ReduceMotionStillsEveryMiniatureOnItsStillFrameUntilTurnedOff) {
    // A rotation no option offers: the picker selects nothing and the value stays.
    settings->setValue("rotationInterval", 7);
    settings->setValue("returnWindowHours", 5);
    ASSERT_TRUE(openOnBehavior());
    EXPECT_EQ(boxText("rotationIntervalBox"), "");
    EXPECT_EQ(boxText("returnWindowBox"), "");
    EXPECT_EQ(settings->integer("returnWindowHours"), 5);
    EXPECT_EQ(settings->integer("rotationInterval"), 7);
    reduceMotion.setReduceMotion(true);
    ASSERT_TRUE(until([&] {
        const auto all = miniatures();
        return all.size() == 5 &&
               std::ranges::none_of(all, [](NotchMiniature* mini) { return mini->ticking(); });
    }));
    for (NotchMiniature* mini : miniatures()) {
        BehaviorAnim animation = BehaviorAnim::hideFullscreen;
        ASSERT_TRUE(NotchMiniAnim::fromName(mini->animation().toStdString(), animation));
        EXPECT_EQ(mini->shownTime(), NotchMiniAnim::stillTime(animation)) << mini->animation().toStdString();
    }
    const double still = miniature("collapseMouseLeave")->shownTime();
    QTest::qWait(200);
    EXPECT_EQ(miniature("collapseMouseLeave")->shownTime(), still) << "never redraws on its own";
    grab("settings-behavior-reduce-motion");

    reduceMotion.setReduceMotion(false);
    ASSERT_TRUE(until([&] { return miniature("collapseMouseLeave")->ticking(); }));
    EXPECT_NEAR(miniature("collapseMouseLeave")->shownTime(), NotchMiniature::referenceSeconds(), 1.0)
        << "resumes at the clock's place, not the loop's start";
}

TEST_F(BehaviorPageView, APatternTypedAndAddedCountsItsCardsAndRemoveTakesItOut) {
    start("tmp-a", "/tmp/scratch/one");
    ASSERT_TRUE(openOnBehavior());
    QQuickItem* field = one("hiddenPatternDraft");
    ASSERT_NO_FATAL_FAILURE(show(field));
    EXPECT_TRUE(one("hiddenPatternsNone") != nullptr);
    EXPECT_FALSE(one("hiddenPatternAdd")->isEnabled());
    click(field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 10000));
    desktop.run("xdotool type --delay 20 -- '  scratch '");
    ASSERT_TRUE(until([&] { return one("hiddenPatternAdd")->isEnabled(); }));
    click(one("hiddenPatternAdd"));
    ASSERT_TRUE(until([&] { return one("hiddenPattern-scratch") != nullptr; }));
    EXPECT_EQ(settings->string("hiddenSessionCwdPatterns"), "scratch");
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_EQ(one("hiddenPatternsNone"), nullptr);
    EXPECT_EQ(one("hiddenPatternMatches", one("hiddenPattern-scratch"))->property("text").toString(),
              "1 hidden");
    grab("settings-behavior-pattern-added");

    // The same again, by Return: refused, the draft kept.
    click(field);
    desktop.run("xdotool type --delay 20 -- 'scratch'");
    desktop.run("xdotool key Return");
    QTest::qWait(200);
    EXPECT_EQ(settings->string("hiddenSessionCwdPatterns"), "scratch");
    EXPECT_EQ(field->property("text").toString(), "scratch");

    ASSERT_NO_FATAL_FAILURE(show(one("hiddenPatternRemove")));
    click(one("hiddenPatternRemove"));
    ASSERT_TRUE(until([&] { return one("hiddenPattern-scratch") == nullptr; }));
    EXPECT_EQ(settings->string("hiddenSessionCwdPatterns"), "");
}

} // namespace
} // namespace vidav
