// The panel window's controller over a recording window backend, a real AppState, the hand-driven main queue
// and its time: placement, hiding by rule and the full-screen latch, screen rebuilds and hops, the sideways
// drag, moves undone and outside clicks.
#include "Vidav/Panel/PanelWindowController.h"

#include "../AppState/AppStateTestSupport.h"
#include "TestSupport.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

const PanelScreen kLeft{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1};
const PanelScreen kRight{"DP-2", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1};

class FakePanelWindow final : public PanelWindowBackend {
public:
    std::vector<PanelScreen> screenList{kLeft};
    std::size_t preferred = 0;
    bool created = false;
    std::vector<std::string> builtFor; ///< the screens' names, one per content build
    PanelRect frameNow;
    std::vector<PanelRect> framesSet;
    bool orderedIn = false;
    bool viewable = true;
    int orderFronts = 0;
    int orderOuts = 0;
    bool ruleHidden = false;
    double alphaNow = 1;
    struct Run {
        PanelWindowAnimation animation;
        std::function<void()> done;
    };
    std::vector<Run> animations;
    bool motionReduced = false;
    bool fullScreen = false;
    PanelPoint pointerAt;

    std::vector<PanelScreen> screens() const override { return screenList; }
    std::size_t preferredScreen() const override { return preferred; }
    void createPanel(PanelSize size, const PanelScreen& screen) override {
        created = true;
        frameNow = {0, 0, size.width, size.height};
        builtFor.push_back(screen.name);
    }
    void rebuildContent(const PanelScreen& screen) override { builtFor.push_back(screen.name); }
    PanelRect frame() const override { return frameNow; }
    void setFrame(const PanelRect& frame) override {
        frameNow = frame;
        framesSet.push_back(frame);
    }
    bool isOrderedIn() const override { return orderedIn; }
    bool isViewable() const override { return orderedIn && viewable; }
    void orderFront() override {
        ++orderFronts;
        orderedIn = true;
        viewable = true;
    }
    void orderOut() override {
        ++orderOuts;
        orderedIn = false;
    }
    void setHiddenByRule(bool hidden) override { ruleHidden = hidden; }
    double alpha() const override { return alphaNow; }
    void setAlpha(double alpha) override { alphaNow = alpha; }
    void animate(const PanelWindowAnimation& animation, std::function<void()> done) override {
        animations.push_back({animation, std::move(done)});
    }
    bool reduceMotion() const override { return motionReduced; }
    bool isActiveSpaceFullscreen(const PanelScreen&) const override { return fullScreen; }
    PanelPoint pointer() const override { return pointerAt; }

    /// Ends the latest animation as the window system would.
    void finishAnimation() {
        ASSERT_FALSE(animations.empty());
        auto& run = animations.back();
        alphaNow = run.animation.alpha;
        frameNow = run.animation.frame;
        auto done = std::move(run.done);
        done();
    }
};

class PanelWindowControllerTests : public ::testing::Test {
public:
    PanelWindowControllerTests() {
        SettingsStore::setDefaultsOverride(settings);
        SettingsManager::registerDefaults(*settings);
        // The icon avoidance asks the live desktop; it has its own tests.
        settings->setValue("avoidMenuBarIcons", false);
        gate.isAwake = [this] { return awake; };
        gate.isPanelVisible = [this] {
            ++visibilityReads;
            return panelVisible;
        };
        gate.setPanelVisible = [this](bool visible) {
            if (visible && !panelVisible)
                ++epoch;
            panelVisible = visible;
        };
        fixture.queue.runPending();
    }
    ~PanelWindowControllerTests() override {
        controller.reset();
        SettingsStore::setDefaultsOverride(nullptr);
    }

    PanelWindowController& make() {
        controller = std::make_unique<PanelWindowController>(
            fixture.state->panel(), fixture.state->panel(), fixture.state->panel(), window, fixture.queue,
            [this] { return fixture.queue.now().time_since_epoch(); }, gate);
        return *controller;
    }
    PanelWindowController& shown() {
        make().showPanel();
        fixture.queue.runPending();
        return *controller;
    }
    /// Writes through the store, which tells the controller.
    void write(const std::string& key, JSONValue value) {
        settings->setValue(key, std::move(value));
        fixture.queue.runPending();
    }
    void run() { fixture.queue.runPending(); }
    PanelRect centredFrame(const PanelScreen& screen) const {
        const double width = window.frameNow.width;
        return {screen.geometry.x + (screen.geometry.width - width) / 2, screen.geometry.y, width,
                window.frameNow.height};
    }
    void startSession() {
        auto payload =
            parseJSON(testing::readFile(testing::sharedFixture("claude-code/bash-turn/03-PreToolUse.json")));
        ASSERT_TRUE(payload);
        auto event = HookEvent::fromJSON(*payload);
        ASSERT_TRUE(event);
        fixture.state->handleEvent(*event);
        ASSERT_EQ(fixture.state->activeSessionCount(), 1);
    }

    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    testing::AppStateFixture fixture;
    FakePanelWindow window;
    PanelAnimationGate gate;
    bool awake = true;
    bool panelVisible = true;
    int epoch = 0;
    int visibilityReads = 0;
    std::unique_ptr<PanelWindowController> controller;
};

// MARK: - Show

TEST_F(PanelWindowControllerTests, ShowingPlacesThePanelAtTheTopCentreOfTheChosenScreenOnce) {
    window.screenList = {kLeft, kRight};
    window.preferred = 1;
    auto& panel = shown();
    ASSERT_TRUE(window.created);
    EXPECT_TRUE(window.orderedIn);
    EXPECT_EQ(window.orderFronts, 1);
    EXPECT_EQ(window.frameNow, centredFrame(kRight));
    EXPECT_EQ(window.frameNow.y, 0);
    EXPECT_EQ(panel.lastChosenScreenSignature(), ScreenDetector::signature(kRight.geometry));
    EXPECT_EQ(window.builtFor, (std::vector<std::string>{"DP-2"}));

    panel.showPanel();
    run();
    EXPECT_EQ(window.builtFor.size(), 1U) << "a second show builds nothing";
    EXPECT_EQ(window.orderFronts, 1);
}

TEST_F(PanelWindowControllerTests, ShowingMarksThePanelVisibleButAppliesNoRuleYet) {
    panelVisible = false;
    settings->setValue("hideWhenNoSession", true);
    shown();
    EXPECT_TRUE(panelVisible);
    EXPECT_EQ(epoch, 1);
    EXPECT_FALSE(controller->hiddenByRule()) << "no session, but no trigger has come yet";
    EXPECT_EQ(window.alphaNow, 1);

    controller->applicationDidActivate();
    run();
    EXPECT_TRUE(controller->hiddenByRule());
    EXPECT_TRUE(window.ruleHidden);
    EXPECT_EQ(window.alphaNow, 0);
    EXPECT_TRUE(window.orderedIn) << "hidden by rule stays mapped";
    EXPECT_FALSE(panelVisible);
}

TEST_F(PanelWindowControllerTests, NothingHappensBeforeTheShowOrAfterTheController) {
    make();
    controller->activeSpaceDidChange();
    controller->screenParametersDidChange();
    controller->mouseDown(true, window.pointerAt.x);
    controller->windowDidMove();
    fixture.queue.advance(10s);
    EXPECT_FALSE(window.created);

    shown();
    window.screenList = {kLeft, kRight};
    controller->activeSpaceDidChange();
    controller->screenParametersDidChange();
    controller.reset();
    const auto built = window.builtFor.size();
    fixture.queue.advance(10s);
    EXPECT_EQ(window.builtFor.size(), built);
    EXPECT_EQ(fixture.queue.pendingCount(), 0U) << "no poll outlives the controller";
}

// MARK: - Settings and polls

TEST_F(PanelWindowControllerTests, NotchHeightChangesRebuildOnlyBeyondAThousandth) {
    settings->setValue("customNotchHeight", 30.0);
    shown();
    const auto built = window.builtFor.size();
    write("customNotchHeight", 30.0005);
    EXPECT_EQ(window.builtFor.size(), built) << "a change of 0.0005 only refreshes";
    write("customNotchHeight", 30.0025);
    EXPECT_EQ(window.builtFor.size(), built + 1);
    write("notchHeightMode", "custom");
    EXPECT_EQ(window.builtFor.size(), built + 2);
}

TEST_F(PanelWindowControllerTests, OtherSettingsApplyTheRuleOncePerNotice) {
    shown();
    const auto built = window.builtFor.size();
    const int reads = visibilityReads;
    write("maxVisibleSessions", 4);
    EXPECT_EQ(visibilityReads, reads + 1);
    write("hideWhenNoSession", true);
    EXPECT_EQ(visibilityReads, reads + 2);
    EXPECT_TRUE(controller->hiddenByRule());
    EXPECT_EQ(window.builtFor.size(), built);
}

TEST_F(PanelWindowControllerTests, TheStoreTellsEveryWriterOfAPanelSettingAndNobodyOnceTheControllerIsGone) {
    make();
    run();
    auto pending = fixture.queue.pendingCount();
    settings->setValue("hideWhenNoSession", true);
    EXPECT_EQ(fixture.queue.pendingCount(), pending) << "nothing is heard before the panel is shown";
    controller->showPanel();
    run();
    EXPECT_FALSE(controller->hiddenByRule()) << "shown until the first trigger";

    // The settings window or any other writer, on its own thread: the work waits for the main queue.
    std::thread writer([this] { settings->setValue("hideInFullscreen", false); });
    writer.join();
    EXPECT_FALSE(controller->hiddenByRule());
    run();
    EXPECT_TRUE(controller->hiddenByRule());

    const int reads = visibilityReads;
    settings->setValue("soundVolume", 10);
    run();
    EXPECT_EQ(visibilityReads, reads) << "a setting the panel does not read";

    settings->setValue("hideWhenNoSession", false);
    controller.reset();
    EXPECT_NO_FATAL_FAILURE(run()) << "the notice posted before the controller went finds it gone";
    pending = fixture.queue.pendingCount();
    settings->setValue("hideWhenNoSession", true);
    EXPECT_EQ(fixture.queue.pendingCount(), pending) << "and later writes post nothing";
}

TEST_F(PanelWindowControllerTests, TheAutomaticChoiceIsPolledOnlyWithTwoScreensAndTheGateAwake) {
    shown();
    EXPECT_FALSE(controller->autoScreenPollRunning()) << "one screen";

    window.screenList = {kLeft, kRight};
    controller->screenParametersDidChange();
    fixture.queue.advance(1s);
    EXPECT_TRUE(controller->autoScreenPollRunning()) << "a second screen starts the poll";

    // The poll follows the automatic choice to the other screen.
    window.preferred = 1;
    fixture.queue.advance(5s);
    EXPECT_TRUE(controller->isAnimatingScreenHop());
    window.finishAnimation();
    fixture.queue.advance(100ms);
    window.finishAnimation();
    run();
    EXPECT_EQ(controller->lastChosenScreenSignature(), ScreenDetector::signature(kRight.geometry));

    controller->animationGateDidChange(false);
    run();
    EXPECT_FALSE(controller->autoScreenPollRunning()) << "asleep";
    controller->animationGateDidChange(true);
    run();
    EXPECT_TRUE(controller->autoScreenPollRunning()) << "awake again";

    write("displayChoice", "screen_0");
    EXPECT_FALSE(controller->autoScreenPollRunning()) << "a fixed choice";
    EXPECT_EQ(window.builtFor.back(), "DP-1");
}

TEST_F(PanelWindowControllerTests, AGateAsleepAtConfigurationLeavesNoPoll) {
    awake = false;
    window.screenList = {kLeft, kRight};
    shown();
    EXPECT_FALSE(controller->autoScreenPollRunning());
}

TEST_F(PanelWindowControllerTests, ADisplayChoiceDuringAHopIsRecordedWithoutARebuild) {
    window.screenList = {kLeft, kRight};
    shown();
    write("displayChoice", "screen_1");
    EXPECT_EQ(window.builtFor.back(), "DP-2") << "outside a hop the choice rebuilds at once";
    window.preferred = 0;
    write("displayChoice", "auto");
    EXPECT_EQ(window.builtFor.back(), "DP-1");
    window.preferred = 1;
    controller->applicationDidActivate();
    run();
    ASSERT_TRUE(controller->isAnimatingScreenHop());
    const auto built = window.builtFor.size();
    write("displayChoice", "screen_1");
    EXPECT_EQ(window.builtFor.size(), built) << "no rebuild during the hop";
    EXPECT_FALSE(controller->autoScreenPollRunning()) << "the poll was reconfigured for the fixed choice";
    write("displayChoice", "screen_1");
    EXPECT_EQ(window.builtFor.size(), built) << "the choice was recorded";
}

TEST_F(PanelWindowControllerTests, AScreenKeyChangeRebuildsAtOnceAndAnUnchangedOneKeepsThePanel) {
    shown();
    const auto built = window.builtFor.size();
    controller->screenParametersDidChange();
    fixture.queue.advance(1s);
    EXPECT_EQ(window.builtFor.size(), built);
    EXPECT_EQ(window.orderOuts, 0) << "kept";

    window.screenList = {{"DP-1", {0, 0, 2560, 1440}, {0, 0, 2560, 1440}, 1}};
    controller->screenParametersDidChange();
    run();
    EXPECT_EQ(window.builtFor.size(), built + 1) << "rebuilt at the notice";
    EXPECT_EQ(window.frameNow, centredFrame(window.screenList[0]));
    fixture.queue.advance(1s);
    EXPECT_EQ(window.builtFor.size(), built + 1) << "the late look finds the key recorded";
    EXPECT_EQ(window.orderOuts, 1) << "reasserted: ordered out and in again";
    EXPECT_TRUE(window.orderedIn);
}

// MARK: - Visibility rules

TEST_F(PanelWindowControllerTests, TheFullScreenLatchFollowsItsTable) {
    shown();
    const auto poll = [this] { return controller->fullscreenPollRunning(); };

    // clear, application activated: the rule runs, the latch stays clear.
    controller->applicationDidActivate();
    run();
    EXPECT_FALSE(controller->fullscreenLatch());

    // clear, space change, full screen: latch set, hidden, exit poll started.
    window.fullScreen = true;
    controller->activeSpaceDidChange();
    run();
    EXPECT_TRUE(controller->fullscreenLatch());
    EXPECT_TRUE(controller->hiddenByRule());
    EXPECT_TRUE(poll());

    // set, application activated: nothing beyond the hop check.
    window.fullScreen = false;
    controller->applicationDidActivate();
    run();
    EXPECT_TRUE(controller->fullscreenLatch());
    EXPECT_TRUE(controller->hiddenByRule());

    // set, poll tick, still full screen: nothing.
    window.fullScreen = true;
    fixture.queue.advance(1500ms);
    EXPECT_TRUE(controller->fullscreenLatch());
    EXPECT_TRUE(poll());

    // set, poll tick, no longer full screen: cleared, shown, poll stopped.
    window.fullScreen = false;
    fixture.queue.advance(1500ms);
    EXPECT_FALSE(controller->fullscreenLatch());
    EXPECT_FALSE(controller->hiddenByRule());
    EXPECT_EQ(window.alphaNow, 1);
    EXPECT_FALSE(poll());

    // set, space change, full screen: rule again, poll restarted.
    window.fullScreen = true;
    controller->activeSpaceDidChange();
    run();
    controller->activeSpaceDidChange();
    run();
    EXPECT_TRUE(controller->fullscreenLatch());
    EXPECT_TRUE(poll());

    // set, gate asleep: both polls stop, the latch stays.
    controller->animationGateDidChange(false);
    run();
    EXPECT_FALSE(poll());
    EXPECT_TRUE(controller->fullscreenLatch());
    fixture.queue.advance(5s);
    EXPECT_TRUE(controller->fullscreenLatch()) << "no poll while asleep";

    // set, gate awake, still full screen: checked at once, poll restarted.
    controller->animationGateDidChange(true);
    run();
    EXPECT_TRUE(controller->fullscreenLatch());
    EXPECT_TRUE(poll());

    // set, gate asleep then awake out of full screen: the check clears the latch at once.
    controller->animationGateDidChange(false);
    run();
    window.fullScreen = false;
    controller->animationGateDidChange(true);
    run();
    EXPECT_FALSE(controller->fullscreenLatch());
    EXPECT_FALSE(poll());

    // set, space change, not full screen: cleared, poll stopped.
    window.fullScreen = true;
    controller->activeSpaceDidChange();
    run();
    window.fullScreen = false;
    controller->activeSpaceDidChange();
    run();
    EXPECT_FALSE(controller->fullscreenLatch());
    EXPECT_FALSE(poll());
    EXPECT_FALSE(controller->hiddenByRule());
}

TEST_F(PanelWindowControllerTests, FullScreenWithTheRuleOffStillLatchesButShows) {
    settings->setValue("hideInFullscreen", false);
    shown();
    window.fullScreen = true;
    controller->activeSpaceDidChange();
    run();
    EXPECT_TRUE(controller->fullscreenLatch());
    EXPECT_TRUE(controller->fullscreenPollRunning());
    EXPECT_FALSE(controller->hiddenByRule());
}

TEST_F(PanelWindowControllerTests, TheEpochGrowsOnlyWhenAHiddenPanelShows) {
    settings->setValue("hideWhenNoSession", true);
    shown();
    const int start = epoch;
    controller->applicationDidActivate();
    run();
    controller->applicationDidActivate();
    run();
    EXPECT_FALSE(panelVisible);
    EXPECT_EQ(epoch, start);
    startSession();
    write("hideWhenNoSession", true);
    EXPECT_TRUE(panelVisible);
    EXPECT_EQ(epoch, start + 1);
    controller->applicationDidActivate();
    run();
    EXPECT_EQ(epoch, start + 1) << "a repeated show starts no epoch";
}

TEST_F(PanelWindowControllerTests, ShowingAPanelNotHiddenLeavesItsAlpha) {
    shown();
    window.alphaNow = 0.4;
    controller->applicationDidActivate();
    run();
    EXPECT_EQ(window.alphaNow, 0.4);
}

TEST_F(PanelWindowControllerTests, AGhostPanelIsMappedAgainOnceAndAHealthyOneIsLeft) {
    shown();
    controller->activeSpaceDidChange();
    run();
    EXPECT_EQ(window.orderOuts, 0);

    window.viewable = false;
    controller->activeSpaceDidChange();
    run();
    EXPECT_EQ(window.orderOuts, 1);
    EXPECT_EQ(window.orderFronts, 2);
    EXPECT_TRUE(window.isViewable());

    window.orderedIn = false;
    window.viewable = false;
    const int outs = window.orderOuts;
    controller->screenParametersDidChange();
    fixture.queue.advance(1s);
    EXPECT_EQ(window.orderOuts, outs) << "a panel not shown is never repaired";
}

// MARK: - Screen hop

TEST_F(PanelWindowControllerTests, AHopFadesOutRisingThenDropsInOnTheNewScreen) {
    window.screenList = {kLeft, kRight};
    shown();
    const PanelRect start = window.frameNow;
    window.preferred = 1;
    controller->applicationDidActivate();
    run();
    ASSERT_TRUE(controller->isAnimatingScreenHop());
    ASSERT_EQ(window.animations.size(), 1U);
    PanelRect risen = start;
    risen.y -= 18;
    EXPECT_EQ(window.animations[0].animation,
              (PanelWindowAnimation{0, risen, 0.14, PanelAnimationCurve::easeInOut}));

    window.finishAnimation();
    run();
    EXPECT_EQ(window.builtFor.back(), "DP-2");
    EXPECT_EQ(window.alphaNow, 0);
    PanelRect above = centredFrame(kRight);
    above.y -= 30;
    EXPECT_EQ(window.frameNow, above);
    fixture.queue.advance(59ms);
    EXPECT_EQ(window.animations.size(), 1U) << "the pause lasts 0.06 s";
    fixture.queue.advance(1ms);
    ASSERT_EQ(window.animations.size(), 2U);
    EXPECT_EQ(window.animations[1].animation,
              (PanelWindowAnimation{1, centredFrame(kRight), 0.34, PanelAnimationCurve::hopDrop}));

    // Other news waits for the hop.
    controller->windowDidMove();
    window.finishAnimation();
    run();
    EXPECT_FALSE(controller->isAnimatingScreenHop());
    EXPECT_EQ(window.alphaNow, 1);
    EXPECT_EQ(controller->lastChosenScreenSignature(), ScreenDetector::signature(kRight.geometry));
}

TEST_F(PanelWindowControllerTests, AHopMovesInOneStepWhenItCannotBeSeenOrMotionIsReduced) {
    struct Case {
        const char* what;
        std::function<void(PanelWindowControllerTests&)> arrange;
        double alpha;
    };
    const std::vector<Case> cases{
        {"reduce motion", [](auto& t) { t.window.motionReduced = true; }, 1},
        {"not mapped", [](auto& t) { t.window.orderedIn = false; }, 1},
        {"hidden by rule",
         [](auto& t) {
             t.settings->setValue("hideWhenNoSession", true);
             t.controller->applicationDidActivate();
             t.run();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window = FakePanelWindow{};
        window.screenList = {kLeft, kRight};
        settings->removeValue("hideWhenNoSession");
        shown();
        c.arrange(*this);
        window.preferred = 1;
        controller->activeSpaceDidChange();
        run();
        EXPECT_TRUE(window.animations.empty());
        EXPECT_FALSE(controller->isAnimatingScreenHop());
        EXPECT_EQ(window.builtFor.back(), "DP-2");
        EXPECT_EQ(window.alphaNow, c.alpha);
        EXPECT_EQ(controller->lastChosenScreenSignature(), ScreenDetector::signature(kRight.geometry));
    }
}

TEST_F(PanelWindowControllerTests, ADestinationGoneMidHopLandsOnTheChosenScreenKeepingTheHopsSignature) {
    window.screenList = {kLeft, kRight};
    shown();
    window.preferred = 1;
    controller->applicationDidActivate();
    run();
    window.screenList = {kLeft};
    window.preferred = 0;
    window.finishAnimation();
    run();
    EXPECT_EQ(window.builtFor.back(), "DP-1");
    fixture.queue.advance(60ms);
    ASSERT_EQ(window.animations.size(), 2U);
    EXPECT_EQ(window.animations[1].animation.frame, centredFrame(kLeft));
    window.finishAnimation();
    run();
    EXPECT_FALSE(controller->isAnimatingScreenHop());
    EXPECT_EQ(controller->lastChosenScreenSignature(), ScreenDetector::signature(kRight.geometry));
}

TEST_F(PanelWindowControllerTests, APanelHiddenDuringTheHopFadesInToNothing) {
    window.screenList = {kLeft, kRight};
    shown();
    window.preferred = 1;
    controller->applicationDidActivate();
    run();
    settings->setValue("hideWhenNoSession", true);
    window.finishAnimation();
    run();
    fixture.queue.advance(60ms);
    ASSERT_EQ(window.animations.size(), 2U);
    EXPECT_EQ(window.animations[1].animation.alpha, 0);
    window.finishAnimation();
    run();
    EXPECT_EQ(window.alphaNow, 0);
}

// MARK: - Drag, moves and outside clicks

TEST_F(PanelWindowControllerTests, ADragMovesOnlyPastFivePixelsAndStoresTheDropOffset) {
    settings->setValue("allowHorizontalDrag", true);
    shown();
    const PanelRect home = window.frameNow;
    const auto drag = [this, home](double dx) {
        window.pointerAt = {home.x + 100, 10};
        controller->mouseDown(true, window.pointerAt.x);
        window.pointerAt.x += dx;
        controller->mouseDragged(window.pointerAt.x);
    };

    drag(5);
    EXPECT_EQ(window.frameNow, home) << "5 px is no drag";
    controller->mouseUp();
    run();
    EXPECT_FALSE(settings->storedValue("panelHorizontalOffset"));

    drag(6);
    EXPECT_EQ(window.frameNow.x, home.x + 6);
    window.pointerAt.x = home.x + 200;
    controller->mouseDragged(window.pointerAt.x);
    controller->mouseUp();
    run();
    EXPECT_EQ(settings->number("panelHorizontalOffset"), 100);
    EXPECT_EQ(window.frameNow.x, home.x + 100) << "the frame now keeps the offset";
    EXPECT_FALSE(controller->isDraggingPanel());

    window.frameNow = home;
    drag(-100);
    controller->mouseUp();
    run();
    EXPECT_EQ(settings->number("panelHorizontalOffset"), -100);

    window.frameNow = home;
    drag(5000);
    EXPECT_EQ(window.frameNow.right(), kLeft.geometry.right()) << "flush with the edge";
    EXPECT_EQ(window.frameNow.y, 0);
    controller->mouseUp();
}

TEST_F(PanelWindowControllerTests, WithoutTheDragSettingOrOffThePanelNothingMoves) {
    shown();
    const PanelRect home = window.frameNow;
    window.pointerAt = {home.x + 10, 10};
    controller->mouseDown(true, window.pointerAt.x);
    window.pointerAt.x += 50;
    controller->mouseDragged(window.pointerAt.x);
    controller->mouseUp();
    run();
    EXPECT_EQ(window.frameNow, home);
    EXPECT_FALSE(settings->storedValue("panelHorizontalOffset"));

    settings->setValue("allowHorizontalDrag", true);
    controller->mouseDown(false, window.pointerAt.x);
    controller->mouseDragged(window.pointerAt.x);
    EXPECT_EQ(window.frameNow, home) << "a press elsewhere arms nothing";
}

TEST_F(PanelWindowControllerTests, AMoveOffTheTopEdgeIsUndoneOnTheNextTurn) {
    shown();
    const PanelRect home = window.frameNow;
    window.frameNow.y = 0.5;
    controller->windowDidMove();
    run();
    EXPECT_EQ(window.frameNow.y, 0.5) << "half a pixel is left alone";

    window.frameNow.y = 1;
    window.frameNow.x = home.x + 40;
    controller->windowDidMove();
    EXPECT_EQ(window.frameNow.y, 1) << "not inside the callback";
    run();
    EXPECT_EQ(window.frameNow, home);
}

TEST_F(PanelWindowControllerTests, AnOutsideClickCollapsesTheListAndCompletionsButNeverAPrompt) {
    struct Case {
        const char* what;
        ZidizeSurface surface;
        bool dismissSetting;
        PanelPoint at;
        bool collapses;
    };
    shown();
    const PanelPoint outside{10, 900};
    const PanelPoint inside{window.frameNow.x + 20, 5};
    const std::vector<Case> cases{
        {"list", ZidizeSurface::sessionList(), true, outside, true},
        {"completion", ZidizeSurface::completionCard("s"), true, outside, true},
        {"approval", ZidizeSurface::approvalCard("s"), true, outside, false},
        {"question", ZidizeSurface::questionCard("s"), true, outside, false},
        {"setting off", ZidizeSurface::sessionList(), false, outside, false},
        {"inside the frame", ZidizeSurface::sessionList(), true, inside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings->setValue("dismissOnOutsideClick", c.dismissSetting);
        fixture.state->setSurface(c.surface);
        run();
        window.pointerAt = c.at;
        controller->outsideClick();
        EXPECT_EQ(fixture.state->surface(), c.surface) << "not inside the callback";
        run();
        EXPECT_EQ(fixture.state->surface(), c.collapses ? ZidizeSurface::collapsed() : c.surface);
    }
}

} // namespace
} // namespace vidav
