// The completion announcements and the compact zidize's rotation on their own, over a small card store, a
// zidize that only records what it was asked, and the hand-driven main queue: when the completion card comes
// and goes, what waits behind a prompt, what a late tab answer may still do, and which cards the rotation
// visits.
#include "Vidav/Visibility/CompletionChannel.h"

#include "ScriptedPanelSurface.h"
#include "ScriptedStateChores.h"
#include "SmallCardStore.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

struct LoneCompletions {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    test::SmallCardStore store;
    ScriptedPanelSurface panel;
    ScriptedStateChores chores;
    ZidizeSurface& surface = panel.shown;
    /// Every surface the channel asked for, with its animation.
    std::vector<std::pair<ZidizeSurface, std::optional<NotchAnimation>>>& surfaceWrites = panel.writes;
    int& pops = panel.pops;
    std::optional<std::string>& active = panel.active;
    std::set<std::string> hidden;
    /// Cards whose terminal is the frontmost window: they do not open the zidize by themselves.
    std::set<std::string> frontmost;
    bool tabVisible = false;
    int tabProbes = 0;
    /// The tab checks handed to the probes' queue, not yet run.
    std::vector<std::pair<std::function<bool()>, std::function<void(bool)>>> tabChecks;
    bool pendingCard = false;
    int& pendingAsks = panel.pendingAsks;
    std::unique_ptr<CompletionChannel> channel;

    LoneCompletions() {
        panel.mayOpen = [](const ZidizeSurface& replacing) { return !replacing.isPromptCard(); };
        panel.opensByItself = [this](const std::string& sessionId) { return !frontmost.contains(sessionId); };
        panel.nextPending = [this] { return pendingCard; };
        chores.hidden = [this] { return hidden; };
        CompletionChannel::Links links;
        links.mainQueue = &queue;
        links.settings = &settings;
        links.alive = alive;
        links.surface = &panel;
        links.chores = &chores;
        links.desktopHosted = [](const SessionSnapshot& card) { return card.source == "claudechat"; };
        links.tabVisible = [this](const SessionSnapshot&) {
            ++tabProbes;
            return tabVisible;
        };
        links.runProbe = [this](std::function<bool()> probe, std::function<void(bool)> done) {
            tabChecks.emplace_back(std::move(probe), std::move(done));
        };
        channel = std::make_unique<CompletionChannel>(store, std::move(links));
    }

    /// Runs the waiting tab checks as the probes' queue would: each answer goes back through the main queue.
    void answerTabChecks() {
        for (auto& [probe, done] : std::exchange(tabChecks, {}))
            queue.post([done = std::move(done), visible = probe()] { done(visible); });
    }

    SessionSnapshot& card(const std::string& id, AgentActivity status,
                          Duration sinceStart = Duration::zero()) {
        SessionSnapshot made(queue.now(), VidavClock{[this] { return queue.now(); }});
        made.status = status;
        made.lastActivity = queue.now() + sinceStart;
        return store.sessions.insert_or_assign(id, std::move(made)).first->second;
    }

    int told(AppStateField field) const {
        return static_cast<int>(std::ranges::count(store.toldFields, field));
    }
};

TEST(CompletionChannel, TheCompletionCardEndsAfterFiveSecondsInTheNextPendingCardOrTheCollapsedZidize) {
    struct Case {
        const char* name;
        bool pointerOnCard;
        bool pendingCard;
        std::optional<ZidizeSurface> after;
        int pendingAsks;
    };
    const std::vector<Case> cases{
        {"nothing pending", false, false, ZidizeSurface::collapsed(), 1},
        {"a pending card", false, true, std::nullopt, 1},
        {"the pointer on the card", true, true, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        LoneCompletions zidize;
        zidize.card("a", AgentActivity::finishedFlare);
        zidize.pendingCard = c.pendingCard;
        zidize.channel->setDeferCollapseOnMouseLeave(true);
        zidize.channel->setCompletionHasBeenEntered(true);

        zidize.channel->enqueueCompletion("a");
        EXPECT_EQ(zidize.surface, ZidizeSurface::completionCard("a")) << c.name;
        EXPECT_EQ(zidize.active, "a") << c.name;
        // A new card starts with a fresh pointer record.
        EXPECT_FALSE(zidize.channel->completionHasBeenEntered()) << c.name;
        EXPECT_FALSE(zidize.channel->deferCollapseOnMouseLeave()) << c.name;
        if (c.pointerOnCard)
            zidize.channel->setCompletionHasBeenEntered(true);

        zidize.queue.advance(CompletionChannel::completionCardLifetime - 1ms);
        EXPECT_EQ(zidize.surfaceWrites.size(), 1u) << c.name;
        zidize.queue.advance(1ms);
        EXPECT_EQ(zidize.pendingAsks, c.pendingAsks) << c.name;
        EXPECT_EQ(zidize.channel->deferCollapseOnMouseLeave(), c.pointerOnCard) << c.name;
        if (c.after) {
            ASSERT_EQ(zidize.surfaceWrites.size(), 2u) << c.name;
            EXPECT_EQ(zidize.surfaceWrites.back().first, *c.after) << c.name;
            EXPECT_EQ(zidize.surfaceWrites.back().second, NotchAnimation::close) << c.name;
        } else {
            EXPECT_EQ(zidize.surfaceWrites.size(), 1u) << c.name;
        }
    }
}

TEST(CompletionChannel, CompletionsWaitBehindAPromptOnceEachAndTheFirstCardStillThereShowsWithAPop) {
    LoneCompletions zidize;
    for (const char* id : {"a", "b", "c"})
        zidize.card(id, AgentActivity::finishedFlare);
    zidize.surface = ZidizeSurface::approvalCard("p");
    for (const char* id : {"a", "b", "a", "c"})
        zidize.channel->enqueueCompletion(id);
    EXPECT_EQ(zidize.channel->completionQueue(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(zidize.surfaceWrites.empty());
    // A card may not replace the prompt that is up.
    zidize.channel->doShowCompletion("b");
    EXPECT_TRUE(zidize.surfaceWrites.empty());

    zidize.surface = ZidizeSurface::collapsed();
    zidize.store.sessions.erase("a");
    zidize.store.toldFields.clear();
    EXPECT_TRUE(zidize.channel->showQueuedCompletion());
    EXPECT_EQ(zidize.surface, ZidizeSurface::completionCard("b"));
    EXPECT_EQ(zidize.pops, 1);
    EXPECT_EQ(zidize.channel->completionQueue(), (std::vector<std::string>{"c"}));
    EXPECT_GE(zidize.told(AppStateField::completionQueue), 1);
    EXPECT_EQ(zidize.told(AppStateField::autoCollapseTask), 1);

    zidize.channel->forget("c");
    EXPECT_TRUE(zidize.channel->completionQueue().empty());
    EXPECT_FALSE(zidize.channel->showQueuedCompletion());
    EXPECT_EQ(zidize.pops, 1);
    // Cancelling the queue stops the card's time too: it stays up.
    zidize.channel->cancelCompletionQueue();
    zidize.queue.advance(1h);
    EXPECT_EQ(zidize.surface, ZidizeSurface::completionCard("b"));
    EXPECT_EQ(zidize.pendingAsks, 0);
}

TEST(CompletionChannel, ATabAnswerThatComesTooLateOpensNothing) {
    struct Case {
        const char* name;
        bool tabVisible;
        bool cardGoneMeanwhile;
        bool promptUpMeanwhile;
        bool applicationGone;
        bool shown;
    };
    const std::vector<Case> cases{
        {"a hidden tab", false, false, false, false, true},
        {"a visible tab", true, false, false, false, false},
        {"the card went", false, true, false, false, false},
        {"a prompt came up", false, false, true, false, false},
        {"the application went", false, false, false, true, false},
    };
    for (const auto& c : cases) {
        LoneCompletions zidize;
        zidize.card("a", AgentActivity::finishedFlare);
        zidize.frontmost.insert("a");
        zidize.tabVisible = c.tabVisible;
        zidize.channel->enqueueCompletion("a");
        // Decided only once the tab was looked at, and the main queue does not look at it.
        zidize.queue.runPending();
        EXPECT_EQ(zidize.tabProbes, 0) << c.name;
        EXPECT_EQ(zidize.tabChecks.size(), 1u) << c.name;
        EXPECT_TRUE(zidize.surfaceWrites.empty()) << c.name;
        zidize.answerTabChecks();
        EXPECT_EQ(zidize.tabProbes, 1) << c.name;
        if (c.cardGoneMeanwhile)
            zidize.store.sessions.erase("a");
        if (c.promptUpMeanwhile)
            zidize.surface = ZidizeSurface::questionCard("q");
        if (c.applicationGone)
            *zidize.alive = false;
        EXPECT_TRUE(zidize.surfaceWrites.empty()) << c.name;
        zidize.queue.runPending();
        EXPECT_EQ(!zidize.surfaceWrites.empty(), c.shown) << c.name;
        EXPECT_EQ(zidize.pops, c.shown ? 1 : 0) << c.name;
    }
}

TEST(CompletionChannel, WithoutAProbesQueueTheTabIsLookedAtOnAThreadOfTheChannelsOwn) {
    for (const bool tabVisible : {false, true}) {
        LoneCompletions zidize;
        std::optional<std::thread::id> probedOn;
        CompletionChannel::Links links;
        links.mainQueue = &zidize.queue;
        links.settings = &zidize.settings;
        links.alive = zidize.alive;
        links.surface = &zidize.panel;
        links.chores = &zidize.chores;
        links.desktopHosted = [](const SessionSnapshot&) { return false; };
        links.tabVisible = [&](const SessionSnapshot&) {
            probedOn = std::this_thread::get_id();
            return tabVisible;
        };
        zidize.channel = std::make_unique<CompletionChannel>(zidize.store, std::move(links));
        zidize.card("a", AgentActivity::finishedFlare);
        zidize.frontmost.insert("a");
        zidize.channel->enqueueCompletion("a");
        zidize.channel->waitForTabChecks();
        ASSERT_TRUE(probedOn.has_value());
        EXPECT_NE(*probedOn, std::this_thread::get_id());
        EXPECT_TRUE(zidize.surfaceWrites.empty()) << "decided on the main queue";
        zidize.queue.runPending();
        EXPECT_EQ(zidize.surface == ZidizeSurface::completionCard("a"), !tabVisible);
    }
}

TEST(CompletionChannel, ACardInADesktopAppIsNeverAskedAboutATab) {
    LoneCompletions zidize;
    zidize.card("chat", AgentActivity::finishedFlare).source = "claudechat";
    zidize.frontmost.insert("chat");
    zidize.channel->enqueueCompletion("chat");
    zidize.queue.runPending();
    EXPECT_EQ(zidize.tabProbes, 0);
    EXPECT_TRUE(zidize.surfaceWrites.empty());
}

TEST(CompletionChannel, TheGlanceIndicatorTellsOnlyWhenItLightsOrGoesOut) {
    LoneCompletions zidize;
    zidize.settings.setValue("completionNotificationStyle", "glance");
    zidize.card("a", AgentActivity::finishedFlare);
    zidize.surface = ZidizeSurface::sessionList();
    zidize.channel->enqueueCompletion("a");
    EXPECT_FALSE(zidize.channel->glanceCompletionActive());

    zidize.surface = ZidizeSurface::collapsed();
    zidize.channel->enqueueCompletion("a");
    zidize.queue.advance(500s);
    zidize.channel->enqueueCompletion("a");
    EXPECT_EQ(zidize.told(AppStateField::glanceCompletionActive), 1);
    zidize.queue.advance(CompletionChannel::glanceIndicatorLifetime - 1s);
    EXPECT_TRUE(zidize.channel->glanceCompletionActive());

    zidize.channel->endGlance();
    zidize.channel->endGlance();
    EXPECT_FALSE(zidize.channel->glanceCompletionActive());
    EXPECT_EQ(zidize.told(AppStateField::glanceCompletionActive), 2);
    zidize.queue.advance(1h);
    EXPECT_EQ(zidize.told(AppStateField::glanceCompletionActive), 2);
    EXPECT_TRUE(zidize.surfaceWrites.empty());
    EXPECT_TRUE(zidize.channel->completionQueue().empty());
}

TEST(CompletionChannel, TheRotationVisitsTheVisibleActiveCardsAndAHiddenOneHandsFocusAndRotationOn) {
    LoneCompletions zidize;
    zidize.card("asks", AgentActivity::needsInput);
    zidize.card("w1", AgentActivity::working, 10s);
    zidize.card("w2", AgentActivity::workingBackground, 20s);
    zidize.card("idle", AgentActivity::idle, 30s);
    zidize.card("hidden", AgentActivity::needsInput, 40s);
    zidize.hidden = {"hidden"};
    zidize.channel->startRotationIfNeeded();
    EXPECT_EQ(zidize.channel->cachedActiveIds(), (std::vector<std::string>{"asks", "w2", "w1"}));
    EXPECT_EQ(zidize.channel->rotatingSessionId(), "asks");
    zidize.queue.advance(5s);
    EXPECT_EQ(zidize.channel->rotatingSessionId(), "w2");

    zidize.active = "w2";
    zidize.hidden.insert("w2");
    zidize.channel->compactBarDidHideSession("w2");
    EXPECT_EQ(zidize.active, "asks");
    EXPECT_EQ(zidize.channel->cachedActiveIds(), (std::vector<std::string>{"asks", "w1"}));
    EXPECT_EQ(zidize.channel->rotatingSessionId(), "asks");
    zidize.queue.advance(5s);
    EXPECT_EQ(zidize.channel->rotatingSessionId(), "w1");

    // One active card left: the rotation stops and that card has the focus.
    zidize.store.sessions.erase("asks");
    zidize.channel->startRotationIfNeeded();
    EXPECT_FALSE(zidize.channel->rotationTimerRunning());
    EXPECT_EQ(zidize.channel->rotatingSessionId(), std::nullopt);
    EXPECT_EQ(zidize.active, "w1");
    zidize.queue.advance(1h);
    EXPECT_EQ(zidize.channel->rotatingSessionId(), std::nullopt);
}

TEST(CompletionChannel, AChannelThatGoesLeavesNoTimerBehind) {
    LoneCompletions zidize;
    zidize.card("a", AgentActivity::working);
    zidize.card("b", AgentActivity::working, 1s);
    zidize.channel->startRotationIfNeeded();
    zidize.channel->enqueueCompletion("a");
    EXPECT_TRUE(zidize.channel->rotationTimerRunning());
    zidize.channel.reset();
    // Under the address sanitizer a tick or a collapse reaching the channel that went would fail here.
    zidize.queue.advance(1h);
    EXPECT_EQ(zidize.surfaceWrites.size(), 1u);
    EXPECT_EQ(zidize.pendingAsks, 0);
}

} // namespace
} // namespace vidav::testing
