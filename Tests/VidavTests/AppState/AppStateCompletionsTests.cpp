// Announcing finished cards by the completion style, and the compact zidize's rotation.
#include "AppStateTestSupport.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;

TEST(AppStateCompletionsTests, ExpandShowsACompletionCardForFiveSecondsThenCollapses) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a", AgentActivity::finishedFlare);
    state.completions().enqueueCompletion("a");
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    EXPECT_EQ(state.activeSessionId(), "a");
    fixture.queue.advance(4900ms);
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    fixture.queue.advance(100ms);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::close);
}

TEST(AppStateCompletionsTests, CompletionsQueueBehindAnApprovalCardOnceEachAndSkipRemovedCards) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    for (const char* id : {"p", "a", "b", "c"})
        fixture.addCard(id, AgentActivity::finishedFlare);
    fixture.queuePermission("p", "prompt-p");
    state.setSurface(ZidizeSurface::approvalCard("p"));
    for (const char* id : {"a", "b", "a", "c"})
        state.completions().enqueueCompletion(id);
    EXPECT_EQ(state.completions().completionQueue(), (std::vector<std::string>{"a", "b", "c"}));
    state.updateSessions([](SessionMap& sessions) { sessions.erase("b"); });

    state.permissionQueue().clear();
    state.completions().showNextCompletionOrCollapse();
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    // Finishing again while its own card is up neither queues it nor restarts its time.
    fixture.queue.advance(3s);
    state.completions().enqueueCompletion("a");
    EXPECT_EQ(state.completions().completionQueue(), (std::vector<std::string>{"b", "c"}));
    fixture.queue.advance(2s);
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("c"));
    EXPECT_TRUE(state.completions().completionQueue().empty());
    fixture.queue.advance(5s);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

TEST(AppStateCompletionsTests, APointerOnTheCardHoldsItOpenUntilItLeaves) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a", AgentActivity::finishedFlare);
    state.completions().enqueueCompletion("a");
    state.panel().setCompletionHasBeenEntered(true);
    fixture.queue.advance(5s);
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
    EXPECT_TRUE(state.panel().deferCollapseOnMouseLeave());
    // A new completion card starts with a fresh pointer record.
    fixture.addCard("b", AgentActivity::finishedFlare);
    state.setSurface(ZidizeSurface::collapsed());
    state.completions().enqueueCompletion("b");
    EXPECT_FALSE(state.panel().completionHasBeenEntered());
    EXPECT_FALSE(state.panel().deferCollapseOnMouseLeave());
}

TEST(AppStateCompletionsTests, GlanceLightsTheCollapsedZidizeForTenMinutesOrUntilItOpens) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.settings.setValue("completionNotificationStyle", "glance");
    fixture.addCard("a", AgentActivity::finishedFlare);

    state.setSurface(ZidizeSurface::sessionList());
    state.completions().enqueueCompletion("a");
    EXPECT_FALSE(state.panel().glanceCompletionActive());
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());

    state.setSurface(ZidizeSurface::collapsed());
    state.completions().enqueueCompletion("a");
    EXPECT_TRUE(state.panel().glanceCompletionActive());
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    fixture.queue.advance(500s);
    state.completions().enqueueCompletion("a"); // restarts the ten minutes
    fixture.queue.advance(599s);
    EXPECT_TRUE(state.panel().glanceCompletionActive());
    fixture.queue.advance(1s);
    EXPECT_FALSE(state.panel().glanceCompletionActive());

    state.completions().enqueueCompletion("a");
    state.setSurface(ZidizeSurface::sessionList());
    EXPECT_FALSE(state.panel().glanceCompletionActive());
    state.setSurface(ZidizeSurface::collapsed());
    fixture.queue.advance(600s);
    EXPECT_FALSE(state.panel().glanceCompletionActive());
}

TEST(AppStateCompletionsTests, TheStyleComesFromTheSettingElseTheLegacySwitch) {
    struct Case {
        std::optional<const char*> style;
        std::optional<bool> legacySwitch;
        CompletionChannel::CompletionStyle expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, CompletionChannel::CompletionStyle::expand},
        {std::nullopt, true, CompletionChannel::CompletionStyle::expand},
        {std::nullopt, false, CompletionChannel::CompletionStyle::off},
        {"glance", false, CompletionChannel::CompletionStyle::glance},
        {"off", true, CompletionChannel::CompletionStyle::off},
        {"expand", false, CompletionChannel::CompletionStyle::expand},
        {"Expand", false, CompletionChannel::CompletionStyle::off},
        {"sideways", std::nullopt, CompletionChannel::CompletionStyle::expand},
    };
    for (const auto& c : cases) {
        AppStateFixture fixture;
        if (c.style)
            fixture.settings.setValue("completionNotificationStyle", *c.style);
        if (c.legacySwitch)
            fixture.settings.setValue("autoExpandOnCompletion", *c.legacySwitch);
        EXPECT_EQ(fixture.state->completions().completionStyle(), c.expected) << c.style.value_or("(none)");
    }
}

TEST(AppStateCompletionsTests, OffOrTheLegacySwitchOffAnnouncesNothing) {
    for (const bool legacy : {false, true}) {
        AppStateFixture fixture;
        AppState& state = *fixture.state;
        if (legacy)
            fixture.settings.setValue("autoExpandOnCompletion", false);
        else
            fixture.settings.setValue("completionNotificationStyle", "off");
        fixture.addCard("a", AgentActivity::finishedFlare);
        state.completions().enqueueCompletion("a");
        state.setSurface(ZidizeSurface::approvalCard("x"));
        state.completions().enqueueCompletion("a");
        EXPECT_EQ(state.surface(), ZidizeSurface::approvalCard("x"));
        EXPECT_TRUE(state.completions().completionQueue().empty());
        EXPECT_FALSE(state.panel().glanceCompletionActive());
        EXPECT_FALSE(state.completions().autoCollapseTask().has_value());
    }
}

struct TabVisibility : testing::SettableTerminals {
    bool tabVisible = false;
    int probes = 0;
    bool isSessionTabVisible(const SessionSnapshot&) override {
        ++probes;
        return tabVisible;
    }
};

TEST(AppStateCompletionsTests, AFrontmostTerminalOpensTheCardOnlyWhenItsTabIsHidden) {
    for (const bool tabVisible : {true, false}) {
        AppStateFixture fixture;
        auto terminals = std::make_shared<TabVisibility>();
        terminals->tabVisible = tabVisible;
        terminals->frontmost.insert("terminal of a");
        AppStateServices services;
        services.terminals = terminals;
        services.visibility = fixture.visibility;
        fixture.state = std::make_unique<AppState>(fixture.clock.clock(), fixture.queue, fixture.settings,
                                                   std::move(services));
        AppState& state = *fixture.state;
        fixture.addCard("a", AgentActivity::finishedFlare);
        state.completions().enqueueCompletion("a");
        EXPECT_EQ(state.surface(), ZidizeSurface::collapsed()); // decided only after the probe
        state.completions().waitForTabChecks();
        fixture.queue.runPending();
        EXPECT_EQ(terminals->probes, 1);
        if (tabVisible) {
            EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
        } else {
            EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("a"));
            EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::pop);
        }
    }
}

TEST(AppStateCompletionsTests, AProbedCompletionIsNotShownOverAPromptNorForAGoneCard) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.terminals->frontmost = {"terminal of a", "terminal of b"};
    fixture.addCard("a", AgentActivity::finishedFlare);
    fixture.addCard("b", AgentActivity::finishedFlare);
    state.completions().enqueueCompletion("a");
    state.completions().enqueueCompletion("b");
    state.setSurface(ZidizeSurface::questionCard("q"));
    state.completions().waitForTabChecks();
    fixture.queue.runPending();
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("q"));

    state.setSurface(ZidizeSurface::collapsed());
    state.completions().enqueueCompletion("a");
    state.updateSessions([](SessionMap& sessions) { sessions.erase("a"); });
    state.completions().waitForTabChecks();
    fixture.queue.runPending();
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

SessionSnapshot& activeCard(AppStateFixture& fixture, const std::string& id, AgentActivity status,
                            std::chrono::seconds lastActivityOffset) {
    auto& card = fixture.addCard(id, status);
    card.lastActivity = testing::kAppStateStart + lastActivityOffset;
    return card;
}

TEST(AppStateCompletionsTests, RotationStartsOnTheCardThatNeedsYouAndCyclesInListOrder) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    activeCard(fixture, "w1", AgentActivity::working, 10s);
    activeCard(fixture, "w2", AgentActivity::workingBackground, 20s);
    activeCard(fixture, "n", AgentActivity::needsInput, 0s);
    activeCard(fixture, "idle", AgentActivity::idle, 30s);
    state.completions().startRotationIfNeeded();
    EXPECT_EQ(state.completions().cachedActiveIds(), (std::vector<std::string>{"n", "w2", "w1"}));
    EXPECT_EQ(state.panel().rotatingSessionId(), "n");
    std::vector<std::string> seen;
    for (int tick = 0; tick < 4; ++tick) {
        fixture.queue.advance(5s);
        seen.push_back(state.panel().rotatingSessionId().value_or("-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"w2", "w1", "n", "w2"}));
}

TEST(AppStateCompletionsTests, ACardThatNeedsYouTakesOverARotationOnAWorkingCard) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    activeCard(fixture, "a", AgentActivity::working, 10s);
    activeCard(fixture, "b", AgentActivity::working, 20s);
    state.completions().startRotationIfNeeded();
    fixture.queue.advance(5s);
    EXPECT_EQ(state.panel().rotatingSessionId(), "a");
    state.updateSessions([](SessionMap& sessions) { sessions.at("b").status = AgentActivity::needsInput; });
    state.completions().startRotationIfNeeded();
    EXPECT_EQ(state.panel().rotatingSessionId(), "b");
    // A rotating card that needs the user keeps the rotation.
    state.updateSessions([](SessionMap& sessions) { sessions.at("a").status = AgentActivity::needsInput; });
    state.updateSessions([](SessionMap& sessions) { sessions.at("a").lastActivity += 1h; });
    state.completions().startRotationIfNeeded();
    EXPECT_EQ(state.completions().cachedActiveIds().front(), "a");
    EXPECT_EQ(state.panel().rotatingSessionId(), "b");
}

// The list is kept where the cards' events leave it and made again when one moves: each step below is
// checked against the order the cards' weights and times give.
TEST(AppStateCompletionsTests, TheActiveListFollowsEveryEventThatMovesACardAndKeepsItsPlaceOtherwise) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    activeCard(fixture, "a", AgentActivity::working, 10s);
    activeCard(fixture, "b", AgentActivity::working, 20s);
    activeCard(fixture, "c", AgentActivity::working, 30s);
    state.completions().startRotationIfNeeded();
    EXPECT_EQ(state.completions().cachedActiveIds(), (std::vector<std::string>{"c", "b", "a"}));
    const struct {
        const char* card;
        Duration later;
        AgentActivity status;
        std::vector<std::string> order;
    } steps[] = {
        {"c", 1s, AgentActivity::working, {"c", "b", "a"}},           // the first stays first
        {"a", 40s, AgentActivity::working, {"a", "c", "b"}},          // the last goes first
        {"c", 2s, AgentActivity::working, {"a", "c", "b"}},           // still behind a
        {"b", 0s, AgentActivity::needsInput, {"b", "a", "c"}},        // a question goes before work
        {"a", 0s, AgentActivity::idle, {"b", "c"}},                   // a card at rest leaves
        {"a", 0s, AgentActivity::workingBackground, {"b", "a", "c"}}, // and comes back by its time
        {"b", 0s, AgentActivity::working, {"a", "c", "b"}},           // back to work, by its time
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.card);
        // As an event changes its card: the store tells which one.
        (void)state.cardStore().update({step.card}, [&](const std::string&, SessionSnapshot& card) {
            card.status = step.status;
            card.lastActivity += step.later;
        });
        state.completions().refreshActiveIds();
        EXPECT_EQ(state.completions().cachedActiveIds(), step.order);
    }
}

TEST(AppStateCompletionsTests, FewerThanTwoActiveCardsRunNoTimerAndOneIsFocused) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    activeCard(fixture, "a", AgentActivity::working, 0s);
    activeCard(fixture, "b", AgentActivity::working, 1s);
    fixture.visibility->hidden = {"b"};
    state.completions().startRotationIfNeeded();
    EXPECT_FALSE(state.completions().rotationTimerRunning());
    EXPECT_EQ(state.panel().rotatingSessionId(), std::nullopt);
    EXPECT_EQ(state.activeSessionId(), "a");
    EXPECT_EQ(fixture.queue.pendingCount(), 1u); // the observers' delivery only

    fixture.visibility->hidden.clear();
    state.completions().startRotationIfNeeded();
    EXPECT_TRUE(state.completions().rotationTimerRunning());
    state.updateSessions([](SessionMap& sessions) { sessions.at("a").status = AgentActivity::idle; });
    state.completions().startRotationIfNeeded();
    EXPECT_FALSE(state.completions().rotationTimerRunning());
    EXPECT_EQ(state.panel().rotatingSessionId(), std::nullopt);
    EXPECT_EQ(state.activeSessionId(), "b");
    fixture.queue.advance(1h);
    EXPECT_EQ(state.panel().rotatingSessionId(), std::nullopt);
}

TEST(AppStateCompletionsTests, TheRotationIntervalHasAFloorOfOneSecondAndIsReadPerTimer) {
    struct Case {
        long long interval;
        std::chrono::seconds tick;
    };
    for (const auto& c : std::vector<Case>{{0, 1s}, {-3, 1s}, {7, 7s}}) {
        AppStateFixture fixture;
        AppState& state = *fixture.state;
        fixture.settings.setValue("rotationInterval", c.interval);
        activeCard(fixture, "a", AgentActivity::working, 1s);
        activeCard(fixture, "b", AgentActivity::working, 0s);
        state.completions().startRotationIfNeeded();
        EXPECT_EQ(state.panel().rotatingSessionId(), "a");
        fixture.queue.advance(c.tick - 1ms);
        EXPECT_EQ(state.panel().rotatingSessionId(), "a") << c.interval;
        fixture.queue.advance(1ms);
        EXPECT_EQ(state.panel().rotatingSessionId(), "b") << c.interval;
        fixture.settings.setValue("rotationInterval", 100);
        state.completions().startRotationIfNeeded();
        fixture.queue.advance(c.tick);
        EXPECT_EQ(state.panel().rotatingSessionId(), "a") << c.interval;
    }
}

TEST(AppStateCompletionsTests, AnIntervalPastWhatADurationHoldsNeverRotates) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.settings.setValue("rotationInterval", 9'000'000'000'000'000'000LL);
    activeCard(fixture, "a", AgentActivity::working, 1s);
    activeCard(fixture, "b", AgentActivity::working, 0s);
    state.completions().startRotationIfNeeded();
    EXPECT_TRUE(state.completions().rotationTimerRunning());
    fixture.queue.advance(24h * 365);
    EXPECT_EQ(state.panel().rotatingSessionId(), "a");
}

TEST(AppStateCompletionsTests, TheMostActiveCardIsTheVisibleOneOfHighestWeightThenLatest) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    EXPECT_EQ(state.completions().mostActiveSessionId(), std::nullopt);
    activeCard(fixture, "idle", AgentActivity::idle, 50s);
    activeCard(fixture, "flare", AgentActivity::finishedFlare, 40s);
    EXPECT_EQ(state.completions().mostActiveSessionId(),
              "idle"); // finished and idle rank alike: the later one
    activeCard(fixture, "old", AgentActivity::working, 0s);
    activeCard(fixture, "new", AgentActivity::working, 10s);
    EXPECT_EQ(state.completions().mostActiveSessionId(), "new");
    activeCard(fixture, "asks", AgentActivity::needsInput, 0s);
    EXPECT_EQ(state.completions().mostActiveSessionId(), "asks");
    fixture.visibility->hidden = {"asks"};
    EXPECT_EQ(state.completions().mostActiveSessionId(), "new");
}

TEST(AppStateCompletionsTests, ForgettingAGitProbeTellsOnlyWhenThereWasOne) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.gitFacts().setCompletedCwd("a", "/work/a");
    fixture.drainTold();
    state.gitFacts().forgetCompletion("b");
    EXPECT_TRUE(fixture.drainTold().empty());
    state.gitFacts().forgetCompletion("a");
    EXPECT_TRUE(state.gitFacts().completedCwds().empty());
    EXPECT_EQ(fixture.drainTold(), (std::vector<AppStateField>{AppStateField::gitProbeCompletedCwd}));
}

} // namespace
} // namespace vidav
