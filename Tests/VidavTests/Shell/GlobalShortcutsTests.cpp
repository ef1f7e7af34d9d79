#include "Vidav/Shell/GlobalShortcuts.h"

#include "../AppState/AppStateTestSupport.h"
#include "../Panel/FakeHotKeyGrabber.h"

#include "ScriptedJumpPresenter.h"
#include "Vidav/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using A = ShortcutAction;
constexpr std::uint16_t controlMod1 = X11Modifier::control | X11Modifier::mod1;

class GlobalShortcutsTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    GlobalShortcutsTest() { SettingsManager::registerDefaults(settings); }

    testing::FakeHotKeyGrabber grabber;
    std::vector<std::string> hotKeyLog;
    GlobalHotKeyManager hotKeys{grabber, queue,
                                [this](std::string_view line) { hotKeyLog.emplace_back(line); }};
    std::vector<A> executed;
    GlobalShortcuts shortcuts{hotKeys, grabber, queue, settings,
                              [this](A action) { executed.push_back(action); }};

    std::vector<A> liveActions() const {
        std::vector<A> actions;
        for (const LiveShortcutBinding& binding : shortcuts.live())
            actions.push_back(binding.action);
        return actions;
    }
};

TEST_F(GlobalShortcutsTest, AFreshInstallationGrabsTheFourDefaultBindings) {
    shortcuts.setup();
    EXPECT_EQ(liveActions(), (std::vector<A>{A::togglePanel, A::approve, A::deny, A::jumpToTerminal}));
    EXPECT_EQ(hotKeys.registeredIds(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(shortcuts.windowKeyFilterInstalled());

    grabber.press(grabber.keycodeOf(16), controlMod1);
    EXPECT_TRUE(executed.empty());
    queue.runPending();
    EXPECT_EQ(executed, (std::vector<A>{A::approve}));
}

TEST_F(GlobalShortcutsTest, TheMasterSwitchOffLeavesNoGrabAndNoFilter) {
    for (const A action : allShortcutActions)
        ShortcutActions::setEnabled(action, true, settings);
    settings.setValue("shortcutsEnabled", JSONValue(false));
    shortcuts.setup();
    EXPECT_TRUE(shortcuts.live().empty());
    EXPECT_TRUE(grabber.calls.empty());
    EXPECT_FALSE(shortcuts.windowKeyFilterInstalled());
    EXPECT_FALSE(grabber.windowKeyFilter);
    EXPECT_FALSE(grabber.grabListener);
}

TEST_F(GlobalShortcutsTest, ALaterActionWithAnEarlierOnesKeysGetsNothing) {
    ShortcutActions::setEnabled(A::skipQuestion, true, settings);
    ShortcutActions::setEnabled(A::jumpToNextNeedsYou, true, settings);
    ShortcutActions::setBinding(A::deny, 34, 0xC0000, settings); // togglePanel's keys
    shortcuts.setup();
    EXPECT_EQ(liveActions(),
              (std::vector<A>{A::togglePanel, A::approve, A::skipQuestion, A::jumpToTerminal}));

    grabber.press(grabber.keycodeOf(34), controlMod1);
    grabber.release(grabber.keycodeOf(34), controlMod1);
    grabber.press(grabber.keycodeOf(0), X11Modifier::shift | X11Modifier::mod4);
    queue.runPending();
    EXPECT_EQ(executed, (std::vector<A>{A::togglePanel, A::skipQuestion}));
}

TEST_F(GlobalShortcutsTest, EverySetupIsAFullTeardownAndRebuild) {
    shortcuts.setup();
    ShortcutActions::setEnabled(A::approve, false, settings);
    grabber.calls.clear();
    shortcuts.setup();
    EXPECT_EQ(liveActions(), (std::vector<A>{A::togglePanel, A::deny, A::jumpToTerminal}));
    EXPECT_EQ(grabber.calls.size(), 4u * 4 + 3u * 4) << "four bindings given back, three grabbed anew";
    EXPECT_EQ(hotKeys.registeredIds(), (std::vector<std::uint32_t>{5, 6, 7}));

    shortcuts.teardown();
    EXPECT_TRUE(grabber.grabs.empty());
    EXPECT_FALSE(grabber.windowKeyFilter);
    EXPECT_FALSE(grabber.grabListener);
}

TEST_F(GlobalShortcutsTest, TheWindowFilterCatchesOnlyKeysWhoseGrabWasRefused) {
    const std::uint8_t keyI = grabber.keycodeOf(34);
    grabber.heldElsewhere.insert({keyI, controlMod1});
    shortcuts.setup();
    ASSERT_EQ(hotKeyLog.size(), 1u);
    EXPECT_EQ(liveActions().front(), A::togglePanel) << "a refused hot key stays a live binding";

    EXPECT_TRUE(grabber.windowKeyFilter(keyI, controlMod1));
    EXPECT_TRUE(grabber.windowKeyFilter(keyI, controlMod1 | grabber.numLock))
        << "NumLock is no modifier here";
    EXPECT_FALSE(grabber.windowKeyFilter(keyI, controlMod1 | X11Modifier::lock)) << "Caps Lock is";
    EXPECT_FALSE(grabber.windowKeyFilter(keyI, X11Modifier::control));
    EXPECT_FALSE(grabber.windowKeyFilter(grabber.keycodeOf(16), controlMod1))
        << "approve's grab was granted: its press comes through the grab alone";
    EXPECT_TRUE(executed.empty());
    queue.runPending();
    EXPECT_EQ(executed, (std::vector<A>{A::togglePanel, A::togglePanel}));
}

TEST_F(GlobalShortcutsTest, OnePressRunsItsActionOnce) {
    shortcuts.setup();
    const std::uint8_t keyY = grabber.keycodeOf(16);
    // The server hands a grabbed key to the grab; should our window see it too, the filter lets it pass.
    grabber.press(keyY, controlMod1);
    EXPECT_FALSE(grabber.windowKeyFilter(keyY, controlMod1));
    queue.runPending();
    EXPECT_EQ(executed, (std::vector<A>{A::approve}));
}

TEST_F(GlobalShortcutsTest, AnActionTheWindowFilterQueuedDoesNothingOnceTheShortcutsAreGone) {
    const std::uint8_t keyI = grabber.keycodeOf(34);
    grabber.heldElsewhere.insert({keyI, controlMod1});
    auto owned = std::make_unique<GlobalShortcuts>(hotKeys, grabber, queue, settings,
                                                   [this](A action) { executed.push_back(action); });
    owned->setup();
    EXPECT_TRUE(grabber.windowKeyFilter(keyI, controlMod1));
    owned.reset();
    EXPECT_FALSE(grabber.windowKeyFilter) << "the filter goes with them";
    EXPECT_TRUE(grabber.grabs.empty());
    queue.runPending();
    EXPECT_TRUE(executed.empty());
}

class ExecuteShortcutTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    ScriptedJumpPresenter jumps;
    void run(A action) {
        executeShortcut(action, state->panel(), state->panel(), state->panel(), state->panel(), jumps);
    }
};

TEST_F(ExecuteShortcutTest, ToggleOpensTheListOnTheSmallestIdAndCollapsesAnyOtherSurface) {
    addCard("s2");
    addCard("s10");
    state->completions().enqueueCompletion("s2");
    state->completions().enqueueCompletion("s10");
    state->setSurface(ZidizeSurface::collapsed());
    state->setActiveSessionId(std::nullopt);
    ASSERT_FALSE(state->completions().completionQueue().empty());
    run(A::togglePanel);
    EXPECT_EQ(state->surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(state->surfaceAnimation(), NotchAnimation::open);
    EXPECT_EQ(state->activeSessionId(), "s10") << "smallest in string order";
    EXPECT_TRUE(state->completions().completionQueue().empty());

    run(A::togglePanel);
    EXPECT_EQ(state->surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state->surfaceAnimation(), NotchAnimation::close);

    state->setActiveSessionId("s2");
    run(A::togglePanel);
    EXPECT_EQ(state->activeSessionId(), "s2") << "an active session is kept";

    state->setSurface(ZidizeSurface::approvalCard("s2"));
    run(A::togglePanel);
    EXPECT_EQ(state->surface(), ZidizeSurface::collapsed())
        << "an approval card collapses, it does not open the list";
}

TEST_F(ExecuteShortcutTest, ToggleWithNoSessionsLeavesNoActiveSession) {
    run(A::togglePanel);
    EXPECT_EQ(state->surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(state->activeSessionId(), std::nullopt);
}

TEST_F(ExecuteShortcutTest, TheAnsweringActionsActOnTheQueuesHead) {
    addCard("s1");
    addCard("s2");
    const testing::HeldConnection first = queuePermission("s1", "p1");
    const testing::HeldConnection second = queuePermission("s2", "p2");
    run(A::deny);
    ASSERT_EQ(first.written->size(), 1u);
    EXPECT_NE(first.written->front().find("deny"), std::string::npos) << first.written->front();
    EXPECT_TRUE(second.written->empty());
    run(A::approve);
    ASSERT_EQ(second.written->size(), 1u);
    EXPECT_NE(second.written->front().find("allow"), std::string::npos) << second.written->front();
    EXPECT_TRUE(state->permissions().empty());

    const testing::HeldConnection question = queueQuestion("s1", "q1");
    run(A::skipQuestion);
    EXPECT_EQ(question.written->size(), 1u);
    EXPECT_TRUE(state->questions().empty());
}

TEST_F(ExecuteShortcutTest, ActionsWithoutATargetDoNothing) {
    addCard("s1");
    for (const A action : {A::approve, A::approveAlways, A::deny, A::skipQuestion, A::jumpToTerminal}) {
        run(action);
        EXPECT_TRUE(jumps.jumpedSessionIds().empty());
    }
    state->setActiveSessionId("gone");
    run(A::jumpToTerminal);
    EXPECT_TRUE(jumps.jumpedSessionIds().empty());
    state->setActiveSessionId("s1");
    run(A::jumpToTerminal);
    EXPECT_EQ(jumps.jumpedSessionIds(), (std::vector<std::string>{"s1"}));
}

TEST_F(ExecuteShortcutTest, JumpToNextNeedsYouLooksAtPinnedCardsOnly) {
    addCard("working", AgentActivity::working);
    run(A::jumpToNextNeedsYou);
    EXPECT_TRUE(jumps.jumpedSessionIds().empty()) << "nothing needs the user";

    // The needs-you list holds the waiting cards, oldest first; the user's pins do not put a card there.
    addCard("p1", AgentActivity::needsInput).cwd = "/w/p1";
    addCard("p2", AgentActivity::needsInput).cwd = "/w/p2";
    addCard("p3", AgentActivity::needsInput).cwd = "/w/p3";
    addCard("hidden", AgentActivity::needsInput).cwd = "/w/hidden";
    state->sessions().at("p1").enteredBucketAt = clock.now() - std::chrono::minutes(5);
    state->sessions().at("p2").enteredBucketAt = clock.now() - std::chrono::minutes(10);
    state->sessions().at("p3").enteredBucketAt = clock.now() - std::chrono::minutes(20);
    state->sessions().at("hidden").enteredBucketAt = clock.now() - std::chrono::minutes(30);
    visibility->hidden = {"hidden"};
    state->setPanelPins(PanelPins{{}, {*state->pinKey("working"), *state->pinKey("p1")}});
    run(A::jumpToNextNeedsYou);
    EXPECT_EQ(jumps.jumpedSessionIds(), (std::vector<std::string>{"p3"}))
        << "the oldest waiting card the panel draws";
}

} // namespace
} // namespace vidav
