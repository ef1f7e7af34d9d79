// The collapsed pill and its clock, pending and parked cards, the prompt a surface shows and a card's names.
#include "AppStateTestSupport.h"

#include "Vidav/L10n/L10n.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;
using testing::kAppStateStart;

class AppStateCollapsedPillTests : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
        L10n::shared().setLanguage("en");
    }
    void TearDown() override {
        L10n::shared().setLanguage("system");
        SettingsStore::setDefaultsOverride(nullptr);
    }

    /// A card in its own folder that waits for the user and entered its bucket `ago` before the start.
    static void addPinnedCard(AppStateFixture& fixture, const std::string& id, Duration ago) {
        auto& card = fixture.addCard(id, AgentActivity::needsInput);
        card.cwd = "/work/" + id;
        card.enteredBucketAt = kAppStateStart - ago;
    }

    /// Moves the state's clock and its queue together, so a tick sees the time it was due at.
    void advance(Duration by) {
        fixture.clock.advance(by);
        fixture.queue.advance(by);
    }

    AppStateFixture fixture;
};

TEST_F(AppStateCollapsedPillTests, PinnedCardsReadAsNeedingYouWithTheOldestTime) {
    struct Case {
        int pinned;
        Duration oldest;
        const char* text;
    };
    const std::vector<Case> cases{
        {1, 42min, "1 NEEDS YOU \u00b7 42m"},  {12, 5min, "9+ NEED YOU \u00b7 5m"},
        {1, 20s, "1 NEEDS YOU \u00b7 <1m"},    {1, 40s, "1 NEEDS YOU \u00b7 1m"},
        {1, 95min, "1 NEEDS YOU \u00b7 1.6h"}, {1, 72h, "1 NEEDS YOU \u00b7 72h"},
        {3, 2h, "3 NEED YOU \u00b7 2h"},       {1, 120h, "1 NEEDS YOU \u00b7 99h+"},
    };
    for (const auto& c : cases) {
        AppStateFixture each;
        addPinnedCard(each, "oldest", c.oldest);
        for (int index = 1; index < c.pinned; ++index)
            addPinnedCard(each, "card" + std::to_string(index), 1min);
        const PillDisplay pill = each.state->collapsedPill(kAppStateStart);
        EXPECT_EQ(pill, (PillDisplay{c.text, PillTone::needsYou})) << c.text;
    }
}

TEST_F(AppStateCollapsedPillTests, AHiddenPinnedCardIsNotCountedAndAFailedTombstoneGivesItsFailureTime) {
    fixture.addCard("other", AgentActivity::needsInput).cwd = "/work/other";
    // Waiting but hidden: the pill keeps the count of the needs-you cards the panel draws.
    fixture.visibility->hidden = {"other"};
    EXPECT_EQ(fixture.state->collapsedPill(kAppStateStart), (PillDisplay{std::nullopt, PillTone::quiet}));
    fixture.visibility->hidden.clear();

    addPinnedCard(fixture, "dead", 1min);
    auto& dead = fixture.state->sessions().at("dead");
    dead.isTombstone = true;
    dead.failure = FailureInfo{};
    dead.failure->occurredAt = kAppStateStart - 3h;
    dead.enteredBucketAt = kAppStateStart - 1min;
    fixture.state->sessions().at("other").enteredBucketAt = kAppStateStart - 10min;
    EXPECT_EQ(fixture.state->collapsedPill(kAppStateStart).text, "2 NEED YOU \u00b7 3h");
}

TEST_F(AppStateCollapsedPillTests, ThePillFollowsEveryChangeToTheWaitingCardsBetweenEventsOnOthers) {
    AppState& state = *fixture.state;
    fixture.addCard("busy").cwd = "/work/busy";
    addPinnedCard(fixture, "a", 5min);
    addPinnedCard(fixture, "b", 2min);
    const auto pillAfter = [&](const std::function<void(SessionMap&)>& change) {
        state.updateSessions(change);
        state.refreshDerivedState(kAppStateStart);
        return state.collapsedPill(kAppStateStart).text;
    };
    EXPECT_EQ(pillAfter([](SessionMap&) {}), "2 NEED YOU \u00b7 5m");
    // Another card's events leave the waiting ones as they were.
    EXPECT_EQ(pillAfter([](SessionMap& cards) { cards.at("busy").lastActivity = kAppStateStart; }),
              "2 NEED YOU \u00b7 5m");
    EXPECT_EQ(pillAfter([](SessionMap& cards) { cards.at("b").enteredBucketAt = kAppStateStart - 9min; }),
              "2 NEED YOU \u00b7 9m");
    EXPECT_EQ(pillAfter([](SessionMap& cards) { cards.erase("b"); }), "1 NEEDS YOU \u00b7 5m");
    EXPECT_EQ(pillAfter([](SessionMap& cards) {
                  cards.at("busy").status = AgentActivity::needsInput;
                  cards.at("busy").enteredBucketAt = kAppStateStart - 30min;
              }),
              "2 NEED YOU \u00b7 30m");
    EXPECT_EQ(pillAfter([](SessionMap& cards) { cards.erase("busy"); }), "1 NEEDS YOU \u00b7 5m");
}

TEST_F(AppStateCollapsedPillTests, WithoutPinnedCardsThePillCountsWorkingCardsQuietly) {
    for (const char* id : {"a", "b", "c"})
        fixture.addCard(id, AgentActivity::working);
    fixture.addCard("d", AgentActivity::idle);
    fixture.state->refreshDerivedState(kAppStateStart);
    EXPECT_EQ(fixture.state->collapsedPill(kAppStateStart), (PillDisplay{"3 working", PillTone::quiet}));
    fixture.state->updateSessions([](SessionMap& sessions) {
        for (auto& [id, card] : sessions)
            card.status = AgentActivity::idle;
    });
    fixture.state->refreshDerivedState(kAppStateStart);
    EXPECT_EQ(fixture.state->collapsedPill(kAppStateStart), (PillDisplay{std::nullopt, PillTone::quiet}));
}

TEST_F(AppStateCollapsedPillTests, ThePillClockRestsWhileTheCollapsedPanelShowsNoTime) {
    AppState& state = *fixture.state;
    state.refreshDerivedState(kAppStateStart);
    EXPECT_FALSE(state.pillClockRunning());
    // Working and idle cards: the pill reads "2 working", which no clock changes.
    fixture.addCard("a");
    fixture.addCard("b", AgentActivity::idle);
    state.refreshDerivedState(kAppStateStart);
    EXPECT_FALSE(state.pillClockRunning());
    fixture.drainTold();
    advance(10min);
    EXPECT_EQ(state.pillClockTick(), 0);
    EXPECT_TRUE(fixture.drainTold().empty());
}

TEST_F(AppStateCollapsedPillTests, AWaitingCardTicksThePillClockWhenThePillsTimeChangesAndNoMoreOften) {
    AppState& state = *fixture.state;
    fixture.addCard("a");
    state.refreshDerivedState(kAppStateStart);
    EXPECT_FALSE(state.pillClockRunning());

    // Waiting for 10 s: "1 NEEDS YOU · <1m" until the half minute, then "1m" until a minute and a half.
    addPinnedCard(fixture, "asks", 10s);
    state.refreshDerivedState(kAppStateStart);
    EXPECT_TRUE(state.pillClockRunning());
    state.refreshDerivedState(kAppStateStart); // a second refresh arms no second clock
    advance(19s);
    EXPECT_EQ(state.pillClockTick(), 0);
    fixture.drainTold();
    advance(1s);
    EXPECT_EQ(state.pillClockTick(), 1);
    EXPECT_EQ(fixture.drainTold(), (std::vector<AppStateField>{AppStateField::pillClockTick}));
    EXPECT_EQ(state.collapsedPill(fixture.clock.now()).text, "1 NEEDS YOU \u00b7 1m");
    advance(59s);
    EXPECT_EQ(state.pillClockTick(), 1);
    advance(1s);
    EXPECT_EQ(state.pillClockTick(), 2);

    // The waiting card goes: nothing shows a time any more.
    state.updateSessions([](SessionMap& sessions) { sessions.erase("asks"); });
    state.refreshDerivedState(fixture.clock.now());
    EXPECT_FALSE(state.pillClockRunning());
    advance(10min);
    EXPECT_EQ(state.pillClockTick(), 2);
}

TEST_F(AppStateCollapsedPillTests, PendingCardsFollowTheDecayHours) {
    AppState& state = *fixture.state;
    const auto finished = [&](const std::string& id, Duration ago) -> SessionSnapshot& {
        auto& card = fixture.addCard(id, AgentActivity::idle);
        card.enteredBucketAt = kAppStateStart - ago;
        return card;
    };
    finished("eleven", 11h);
    finished("thirteen", 13h);
    finished("sealed", 1h);
    fixture.addCard("working", AgentActivity::working);
    fixture.addCard("asks", AgentActivity::needsInput);
    finished("manual", 1h).manualRestPhase = SessionRestPhase::dormant;
    finished("dismissed", 30h).needsYouDismissLatch = true;
    finished("virare", 1h).source = "virare";

    fixture.settings.setValue("pendingDecayHours", 12);
    EXPECT_EQ(state.pendingSessionIds({"sealed"}, kAppStateStart),
              (std::set<std::string>{"dismissed", "eleven"}));
    fixture.settings.setValue("pendingDecayHours", 9'000'000'000'000'000'000LL);
    EXPECT_EQ(state.pendingSessionIds({"sealed"}, kAppStateStart),
              (std::set<std::string>{"dismissed", "eleven", "thirteen"}));
    fixture.settings.setValue("pendingDecayHours", 0);
    EXPECT_EQ(state.pendingSessionIds({"sealed"}, kAppStateStart),
              (std::set<std::string>{"dismissed", "eleven", "thirteen"}));
}

TEST_F(AppStateCollapsedPillTests, ParkedCardsOnThePanelLeaveOutWaitingArchivedAndHiddenOnes) {
    fixture.addCard("parked", AgentActivity::idle).parked = true;
    fixture.addCard("waiting", AgentActivity::needsInput).parked = true;
    auto& archived = fixture.addCard("archived", AgentActivity::idle);
    archived.parked = true;
    archived.archived = true;
    fixture.addCard("hidden", AgentActivity::idle).parked = true;
    fixture.addCard("free", AgentActivity::idle);
    fixture.addCard("busy", AgentActivity::working).parked = true;
    fixture.addCard("finished", AgentActivity::finishedFlare).parked = true;
    EXPECT_EQ(fixture.state->markedOnPanelIds({"hidden", "free", "gone"}),
              (std::set<std::string>{"busy", "finished", "parked"}));
    // Nothing hidden: the hidden card counts again; waiting and archived ones still do not.
    EXPECT_EQ(fixture.state->markedOnPanelIds({}),
              (std::set<std::string>{"busy", "finished", "hidden", "parked"}));
}

TEST_F(AppStateCollapsedPillTests, VetoingAnEvidenceSealUnsealsTheCardAndLogs) {
    auto& card = fixture.addCard("a", AgentActivity::idle);
    card.exitSealed = true;
    fixture.state->vetoEvidenceSeal("missing");
    EXPECT_TRUE(fixture.logLines.empty());
    fixture.state->vetoEvidenceSeal("a");
    EXPECT_TRUE(fixture.state->sessions().at("a").sealVetoed);
    EXPECT_FALSE(fixture.state->sessions().at("a").exitSealed);
    EXPECT_EQ(fixture.logLines,
              (std::vector<std::string>{"AppState: \u21a9\ufe0e evidence seal vetoed session=a"}));
}

TEST_F(AppStateCollapsedPillTests, ACardShowsItsFirstQuestionTheUserHasNotDismissed) {
    AppState& state = *fixture.state;
    fixture.queueQuestion("a", "q1");
    fixture.queueQuestion("a", "q2");
    fixture.queueQuestion("b", "q3");
    ASSERT_NE(state.visibleQuestion("a"), nullptr);
    EXPECT_EQ(state.visibleQuestion("a")->promptId(), "q1");
    state.restoreQuestionPresentationDismissal("q1");
    EXPECT_EQ(state.visibleQuestion("a")->promptId(), "q2");
    EXPECT_EQ(state.visiblePromptId(ZidizeSurface::questionCard("a")), "q2");
    EXPECT_EQ(state.visibleQuestion("c"), nullptr);
}

TEST_F(AppStateCollapsedPillTests, OpeningAPromptSurfaceFocusesOrOpensUnlessTheUserTypesElsewhere) {
    AppState& state = *fixture.state;
    fixture.queueQuestion("a", "qa");
    state.openPromptSurface(ZidizeSurface::questionCard("a"), "a", false, true);
    EXPECT_EQ(state.activeSessionId(), "a");
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    state.openPromptSurface(ZidizeSurface::questionCard("a"), "a", true, true);
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("a"));
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::open);

    state.markPromptEngaged("qa");
    fixture.queuePermission("b", "pb");
    state.openPromptSurface(ZidizeSurface::approvalCard("b"), "b", true, false);
    EXPECT_EQ(state.surface(), ZidizeSurface::questionCard("a"));
    EXPECT_EQ(state.activeSessionId(), "a");
}

TEST_F(AppStateCollapsedPillTests, AFolderLeafNamesACardOnlyOnTheToolLineAndOnlyWithAFolder) {
    AppState& state = *fixture.state;
    fixture.addCard("leaf", AgentActivity::idle).cwd = "/work/project";
    fixture.addCard("bare", AgentActivity::idle);
    fixture.addCard("pane", AgentActivity::idle).cwd = "/work/project";
    state.setSessionPaneName("pane", "build pane");
    EXPECT_EQ(state.resolvedSessionName("missing"), std::nullopt);
    EXPECT_EQ(state.resolvedSessionName("bare"), std::nullopt);
    EXPECT_EQ(state.questionBarName("leaf"), std::nullopt);
    ASSERT_TRUE(state.resolvedSessionName("leaf").has_value());
    EXPECT_EQ(state.resolvedSessionName("pane"), state.questionBarName("pane"));
    EXPECT_TRUE(state.questionBarName("pane").has_value());
}

} // namespace
} // namespace vidav
