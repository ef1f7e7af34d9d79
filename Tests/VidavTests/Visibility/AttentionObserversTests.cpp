// The settle, round and failure-pin observers and the follow-up reminders over a real AppState, driven by a
// real Claude Code turn's hook payloads, with the main queue and the clock moved by hand.
#include "Vidav/Visibility/AttentionObservers.h"

#include "../AppState/AppStateTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Sounds = std::vector<std::string>;

/// One real Claude Code turn through the status driver, with the sounds it asked for.
struct TurnRig {
    testing::AppStateFixture fixture;
    AppState& state = *fixture.state;
    std::string id;

    /// Starts the turn and runs its first tool: the card works.
    void startWorking() {
        const HookEvent start = testing::bashTurnEvent("01-SessionStart");
        ASSERT_TRUE(start.sessionId);
        id = *start.sessionId;
        state.handleEvent(start);
        state.handleEvent(testing::bashTurnEvent("02-UserPromptSubmit"));
        state.handleEvent(testing::bashTurnEvent("03-PreToolUse"));
        ASSERT_EQ(state.cards().at(id).status, AgentActivity::working);
    }
    void finishTurn() {
        state.handleEvent(testing::bashTurnEvent("04-PostToolUse"));
        state.handleEvent(testing::bashTurnEvent("05-Stop"));
        ASSERT_EQ(state.cards().at(id).status, AgentActivity::finishedFlare);
    }
    void change(const std::function<void(SessionSnapshot&)>& edit) {
        state.updateSessions([&](SessionMap& sessions) { edit(sessions.at(id)); });
        state.driverRefresh();
    }
    /// The settle and round sounds asked for since the last look.
    Sounds attentionSounds() {
        Sounds found;
        for (const std::string& sound : std::exchange(fixture.sounds->played, {}))
            if (sound == "Vidav.SessionSettled" || sound == "Vidav.RoundComplete")
                found.push_back(sound);
        return found;
    }
};

TEST(AttentionObservers, AFinishThatHoldsForASecondSettlesOnce) {
    TurnRig rig;
    rig.startWorking();
    rig.finishTurn();
    rig.fixture.queue.advance(999ms);
    EXPECT_EQ(rig.attentionSounds(), Sounds{});
    rig.fixture.queue.advance(1ms);
    EXPECT_EQ(rig.attentionSounds(), Sounds{"Vidav.SessionSettled"});
    rig.state.driverRefresh();
    rig.fixture.queue.advance(5s);
    EXPECT_EQ(rig.attentionSounds(), Sounds{});
}

TEST(AttentionObservers, WorkingAgainWithinTheSecondIsARound) {
    TurnRig rig;
    rig.startWorking();
    rig.finishTurn();
    rig.fixture.queue.advance(400ms);
    rig.state.handleEvent(testing::bashTurnEvent("03-PreToolUse"));
    rig.fixture.queue.advance(600ms);
    EXPECT_EQ(rig.attentionSounds(), Sounds{"Vidav.RoundComplete"});
}

TEST(AttentionObservers, TwoFinishesWithinASecondMakeOneCheckAfterTheSecond) {
    TurnRig rig;
    rig.startWorking();
    rig.finishTurn();
    rig.fixture.queue.advance(500ms);
    rig.state.handleEvent(testing::bashTurnEvent("03-PreToolUse"));
    rig.finishTurn();
    rig.fixture.queue.advance(500ms);
    EXPECT_EQ(rig.attentionSounds(), Sounds{}) << "the first check was replaced";
    rig.fixture.queue.advance(500ms);
    EXPECT_EQ(rig.attentionSounds(), Sounds{"Vidav.SessionSettled"});
}

TEST(AttentionObservers, WhatTheCardHoldsAtTheEndOfTheSecondCanSilenceTheSettle) {
    struct Case {
        const char* name;
        std::function<void(SessionSnapshot&)> edit;
    };
    const std::vector<Case> cases{
        {"a question", [](SessionSnapshot& card) { card.status = AgentActivity::needsInput; }},
        {"an open prompt", [](SessionSnapshot& card) { card.openPrompts.push_back(OpenPrompt{.id = "p"}); }},
        {"an unacknowledged failure",
         [](SessionSnapshot& card) {
             card.failure = FailureInfo{"boom", std::nullopt, testing::kAppStateStart};
         }},
        {"a suppressed flare", [](SessionSnapshot& card) { card.flareSuppressed = true; }},
        {"a turn no person started", [](SessionSnapshot& card) { card.turnStartedByHuman = false; }},
    };
    for (const Case& testCase : cases) {
        TurnRig rig;
        rig.startWorking();
        rig.finishTurn();
        rig.change(testCase.edit);
        rig.fixture.queue.advance(1s);
        EXPECT_EQ(rig.attentionSounds(), Sounds{}) << testCase.name;
    }
    TurnRig acknowledged;
    acknowledged.startWorking();
    acknowledged.finishTurn();
    acknowledged.change([](SessionSnapshot& card) {
        card.failure = FailureInfo{"boom", std::nullopt, testing::kAppStateStart};
        card.failureAcknowledged = true;
    });
    acknowledged.fixture.queue.advance(1s);
    EXPECT_EQ(acknowledged.attentionSounds(), Sounds{"Vidav.SessionSettled"}) << "a failure already seen";
}

TEST(AttentionObservers, AHiddenCardOrASuppressedFlareArmsNoCheck) {
    TurnRig hidden;
    hidden.startWorking();
    hidden.fixture.visibility->hidden = {hidden.id};
    hidden.finishTurn();
    hidden.fixture.visibility->hidden.clear();
    hidden.fixture.queue.advance(1s);
    EXPECT_EQ(hidden.attentionSounds(), Sounds{});

    TurnRig suppressed;
    suppressed.startWorking();
    suppressed.change([](SessionSnapshot& card) {
        card.status = AgentActivity::finishedFlare;
        card.flareSuppressed = true;
    });
    suppressed.change([](SessionSnapshot& card) { card.flareSuppressed = false; });
    suppressed.fixture.queue.advance(1s);
    EXPECT_EQ(suppressed.attentionSounds(), Sounds{});
}

TEST(AttentionObservers, TheRoundEdgeIsATurnEndThatLeavesTheCardWorking) {
    struct Case {
        const char* event;
        std::optional<AgentActivity> status;
        bool edge;
    };
    for (const Case& testCase :
         std::vector<Case>{{"Stop", AgentActivity::working, true},
                           {"TaskRoundComplete", AgentActivity::workingBackground, true},
                           {"AfterAgentResponse", AgentActivity::working, true},
                           {"Stop", AgentActivity::finishedFlare, false},
                           {"Stop", AgentActivity::idle, false},
                           {"Stop", AgentActivity::needsInput, false},
                           {"SessionEnd", AgentActivity::working, false},
                           {"stop", AgentActivity::working, false},
                           {"Stop", std::nullopt, false}})
        EXPECT_EQ(isRoundEdge(testCase.event, testCase.status), testCase.edge) << testCase.event;
}

TEST(AttentionObservers, EachFailureMomentSoundsOnceAcrossAllCards) {
    testing::AppStateFixture fixture;
    AppState& state = *fixture.state;
    const FailureInfo restored{"restored", std::nullopt, testing::kAppStateStart};
    fixture.addCard("a", AgentActivity::idle).failure = restored;
    fixture.addCard("b", AgentActivity::idle);
    state.driverRefresh();
    EXPECT_EQ(fixture.sounds->played, Sounds{}) << "a failure there at first sight is not announced";

    const FailureInfo fresh{"new", "retry", testing::kAppStateStart + 1min};
    const auto pin = [&](const std::string& key, std::optional<FailureInfo> failure, bool acknowledged) {
        state.updateSessions([&](SessionMap& sessions) {
            sessions.at(key).failure = failure;
            sessions.at(key).failureAcknowledged = acknowledged;
        });
        state.driverRefresh();
    };
    pin("b", fresh, false);
    EXPECT_EQ(std::exchange(fixture.sounds->played, {}), Sounds{"Vidav.FailurePinned"});
    pin("a", fresh, false);
    EXPECT_EQ(fixture.sounds->played, Sounds{}) << "the same moment on another card";
    pin("b", fresh, true);
    pin("b", fresh, false);
    EXPECT_EQ(fixture.sounds->played, Sounds{}) << "acknowledged and pinned again";
    pin("a", restored, false);
    EXPECT_EQ(fixture.sounds->played, Sounds{}) << "the moment seen at launch";
    pin("b", FailureInfo{"again", std::nullopt, testing::kAppStateStart + 2min}, false);
    EXPECT_EQ(fixture.sounds->played, Sounds{"Vidav.FailurePinned"});
}

/// Cards in a state that reminds after 5 minutes, seeded by a first pass.
struct ReminderRig {
    testing::AppStateFixture fixture;
    AppState& state = *fixture.state;

    explicit ReminderRig(std::vector<std::string> keys = {"a"}) {
        fixture.settings.setValue("reminderDelayMinutes", 5);
        for (const std::string& key : keys)
            fixture.addCard(key, AgentActivity::idle);
        state.driverRefresh();
    }
    void set(const std::string& key, const std::function<void(SessionSnapshot&)>& edit) {
        state.updateSessions([&](SessionMap& sessions) { edit(sessions.at(key)); });
        state.driverRefresh();
    }
    void ask(const std::string& key) {
        set(key, [](SessionSnapshot& card) { card.status = AgentActivity::needsInput; });
    }
    Sounds heard() { return std::exchange(fixture.sounds->played, {}); }
};

TEST(FollowUpReminders, AWaitingCardRemindsOnceAfterTheDelay) {
    ReminderRig rig;
    rig.ask("a");
    rig.fixture.queue.advance(4min + 59s);
    EXPECT_EQ(rig.heard(), Sounds{});
    rig.fixture.queue.advance(1s);
    EXPECT_EQ(rig.heard(), Sounds{"PermissionRequest"});
    rig.state.driverRefresh();
    rig.fixture.queue.advance(20min);
    EXPECT_EQ(rig.heard(), Sounds{}) << "one reminder per wait";
}

TEST(FollowUpReminders, AnAnswerThePanelOrTheTerminalInFrontEndTheWait) {
    ReminderRig answered;
    answered.ask("a");
    answered.fixture.queue.advance(3min);
    answered.set("a", [](SessionSnapshot& card) { card.status = AgentActivity::working; });
    answered.fixture.queue.advance(10min);
    EXPECT_EQ(answered.heard(), Sounds{});

    ReminderRig open;
    open.ask("a");
    open.state.setSurface(ZidizeSurface::sessionList());
    open.fixture.queue.advance(5min);
    open.state.setSurface(ZidizeSurface::collapsed());
    open.state.driverRefresh();
    open.fixture.queue.advance(20min);
    EXPECT_EQ(open.heard(), Sounds{}) << "the user saw the panel; the cue does not come back";

    ReminderRig front;
    front.ask("a");
    front.fixture.terminals->frontmost = {"terminal of a"};
    front.fixture.queue.advance(5min);
    EXPECT_EQ(front.heard(), Sounds{});
}

TEST(FollowUpReminders, CardsWaitingAtTheFirstPassAreOnlyRecorded) {
    testing::AppStateFixture fixture;
    fixture.settings.setValue("reminderDelayMinutes", 5);
    fixture.addCard("early", AgentActivity::needsInput);
    fixture.state->driverRefresh();
    fixture.addCard("later", AgentActivity::needsInput).source = "virare";
    fixture.state->driverRefresh();
    fixture.queue.advance(5min);
    EXPECT_EQ(fixture.sounds->played, Sounds{"Virare chime"}) << "a Virare card chimes";
}

TEST(FollowUpReminders, ADelayOfZeroCancelsAndAHugeOneNeverOverflows) {
    ReminderRig rig({"a", "b"});
    rig.ask("a");
    rig.fixture.settings.setValue("reminderDelayMinutes", 0);
    rig.state.driverRefresh();
    rig.fixture.queue.advance(10min);
    EXPECT_EQ(rig.heard(), Sounds{});

    rig.fixture.settings.setValue("reminderDelayMinutes", 9'000'000'000'000'000'000LL);
    rig.ask("b");
    rig.fixture.queue.advance(24h);
    EXPECT_EQ(rig.heard(), Sounds{}) << "held to a long delay, not wrapped round to a short one";
}

TEST(FollowUpReminders, CardsNoOneWaitsForNeverRemind) {
    const std::vector<std::pair<const char*, std::function<void(SessionSnapshot&)>>> cases{
        {"done by hand", [](SessionSnapshot& card) { card.manuallyDone = true; }},
        {"only in Claude's agent list", [](SessionSnapshot& card) { card.claudeAgentListOnly = true; }},
    };
    for (const auto& [name, edit] : cases) {
        ReminderRig rig;
        rig.set("a", [&](SessionSnapshot& card) {
            edit(card);
            card.status = AgentActivity::needsInput;
        });
        rig.fixture.queue.advance(5min);
        EXPECT_EQ(rig.heard(), Sounds{}) << name;
    }
    ReminderRig hidden;
    hidden.fixture.visibility->hidden = {"a"};
    hidden.ask("a");
    hidden.fixture.queue.advance(5min);
    EXPECT_EQ(hidden.heard(), Sounds{}) << "hidden";
}

TEST(FollowUpReminders, AFinishedCardRemindsOnlyWithItsSwitch) {
    ReminderRig off;
    off.set("a", [](SessionSnapshot& card) { card.status = AgentActivity::finishedFlare; });
    off.fixture.queue.advance(5min);
    EXPECT_EQ(off.heard(), Sounds{}) << "completed reminders are off by default";

    ReminderRig rig;
    rig.fixture.settings.setValue("reminderIncludeCompleted", true);
    rig.ask("a");
    rig.fixture.queue.advance(1min);
    rig.set("a", [](SessionSnapshot& card) { card.status = AgentActivity::idle; });
    rig.fixture.queue.advance(4min);
    EXPECT_EQ(rig.heard(), Sounds{}) << "answering started a new delay";
    rig.fixture.queue.advance(1min);
    EXPECT_EQ(rig.heard(), Sounds{"PermissionRequest"});
}

} // namespace
} // namespace vidav
