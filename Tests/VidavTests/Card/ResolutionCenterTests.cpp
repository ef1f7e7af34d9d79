// The resolution centre on the manual main queue: rows admitted with the last asking snapshot, warm until the
// next turn and gone at 0.3 s; the empty plate held for 0.4 s and released over 0.22 s; a new ask cancels the
// hold; a renewed ask drops the row; removed sessions leave nothing behind; reduce motion admits nothing; and
// the state feeding it on every refresh so an answered card stays on the needs-you list while it cools.
#include "Vidav/Card/ResolutionCenter.h"

#include "../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

SessionSnapshot session(AgentActivity status, const std::string& title = "") {
    SessionSnapshot snapshot(std::nullopt, VidavClock::system());
    snapshot.status = status;
    snapshot.userDisplayName = title;
    return snapshot;
}

class ResolutionCenterTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    bool reduceMotion = false;
    ResolutionCenter center{queue};
    int changes = 0;

    void SetUp() override {
        center.setReduceMotion([this] { return reduceMotion; });
        center.addObserver([this] { ++changes; });
    }

    /// One session that asks, then is answered.
    void answer(const std::string& id) {
        center.observe({{id, session(AgentActivity::needsInput, "asking")}});
        center.observe({{id, session(AgentActivity::working, "answered")}});
    }
};

TEST_F(ResolutionCenterTests, AnsweredAskCoolsFromItsLastAskingSnapshotThenHoldsAndReleasesThePlate) {
    answer("a");
    ASSERT_TRUE(center.isCooling("a"));
    EXPECT_EQ(center.frozen("a")->userDisplayName, "asking") << "the last lit snapshot, not the current one";
    EXPECT_EQ(center.frozen("a")->status, AgentActivity::needsInput);
    EXPECT_EQ(center.coolingSnapshots().size(), 1U);
    EXPECT_DOUBLE_EQ(center.warmth("a"), 1.0);

    queue.runPending();
    EXPECT_DOUBLE_EQ(center.warmth("a"), 0.0) << "cooled on the next turn";
    EXPECT_TRUE(center.isCooling("a"));

    queue.advance(299ms);
    EXPECT_TRUE(center.isCooling("a"));
    EXPECT_FALSE(center.plateHeld());
    queue.advance(1ms);
    EXPECT_FALSE(center.isCooling("a"));
    EXPECT_DOUBLE_EQ(center.warmth("a"), 1.0) << "no row reads as warm";
    EXPECT_TRUE(center.plateHeld());
    EXPECT_FALSE(center.plateReleasing());

    queue.advance(399ms);
    EXPECT_FALSE(center.plateReleasing());
    queue.advance(1ms);
    EXPECT_TRUE(center.plateHeld());
    EXPECT_TRUE(center.plateReleasing());
    queue.advance(219ms);
    EXPECT_TRUE(center.plateReleasing());
    queue.advance(1ms);
    EXPECT_FALSE(center.plateHeld());
    EXPECT_FALSE(center.plateReleasing());
    EXPECT_EQ(queue.pendingCount(), 0U);
    EXPECT_GE(changes, 5) << "admitted, cooled, dropped, held, releasing, idle";
}

TEST_F(ResolutionCenterTests, OtherLiveAskKeepsThePlateFromBeingHeld) {
    center.observe({{"a", session(AgentActivity::needsInput)}, {"b", session(AgentActivity::needsInput)}});
    center.observe({{"a", session(AgentActivity::working)}, {"b", session(AgentActivity::needsInput)}});
    EXPECT_TRUE(center.isCooling("a"));
    queue.advance(300ms);
    EXPECT_FALSE(center.isCooling("a"));
    EXPECT_FALSE(center.plateHeld());
}

TEST_F(ResolutionCenterTests, NewAskCancelsTheHoldOrReleaseAtOnce) {
    for (const Duration into : {100ms, 450ms}) {
        SCOPED_TRACE(into.count());
        answer("a");
        queue.advance(300ms + into);
        ASSERT_TRUE(center.plateHeld());
        EXPECT_EQ(center.plateReleasing(), into > 400ms);
        center.observe({{"a", session(AgentActivity::working)}, {"b", session(AgentActivity::needsInput)}});
        EXPECT_FALSE(center.plateHeld());
        EXPECT_FALSE(center.plateReleasing());
        queue.advance(1s);
        EXPECT_FALSE(center.plateHeld()) << "the cancelled step never runs";
        center.observe({});
    }
}

TEST_F(ResolutionCenterTests, AskingAgainWithinTheCoolingDropsTheRowAndHoldsNothing) {
    answer("a");
    queue.advance(100ms);
    center.observe({{"a", session(AgentActivity::needsInput, "again")}});
    EXPECT_FALSE(center.isCooling("a"));
    queue.advance(1s);
    EXPECT_FALSE(center.plateHeld()) << "an ask is live";
    EXPECT_EQ(queue.pendingCount(), 0U);

    // Answered again: the new row carries the newer asking snapshot.
    center.observe({{"a", session(AgentActivity::idle)}});
    EXPECT_EQ(center.frozen("a")->userDisplayName, "again");
}

TEST_F(ResolutionCenterTests, RemovedSessionLeavesNoRowTimerOrHold) {
    answer("a");
    center.observe({});
    EXPECT_FALSE(center.isCooling("a"));
    queue.advance(2s);
    EXPECT_FALSE(center.plateHeld());
    EXPECT_EQ(queue.pendingCount(), 0U);

    // Lit and then gone: it is forgotten, so its return answered admits nothing.
    center.observe({{"b", session(AgentActivity::needsInput)}});
    center.observe({});
    center.observe({{"b", session(AgentActivity::working)}});
    EXPECT_FALSE(center.isCooling("b"));
}

TEST_F(ResolutionCenterTests, ReduceMotionAdmitsNoRowAndHoldsNoPlate) {
    reduceMotion = true;
    answer("a");
    EXPECT_FALSE(center.isCooling("a"));
    queue.advance(2s);
    EXPECT_FALSE(center.plateHeld());
    EXPECT_EQ(changes, 0);
}

TEST_F(ResolutionCenterTests, AgentListOnlyCardGetsARowOnlyWithAPromptOrAnUnseenFailure) {
    struct Case {
        const char* name;
        bool prompt;
        bool failure;
        bool admitted;
    };
    for (const Case& each : {Case{"bare", false, false, false}, Case{"prompt", true, false, true},
                             Case{"failure", false, true, true}}) {
        SCOPED_TRACE(each.name);
        SessionSnapshot asking = session(AgentActivity::needsInput);
        asking.claudeAgentListOnly = true;
        if (each.prompt)
            asking.openPrompts.push_back(OpenPrompt{});
        if (each.failure)
            asking.failure = FailureInfo{"stopped"};
        center.observe({{"c", asking}});
        center.observe({{"c", session(AgentActivity::idle)}});
        EXPECT_EQ(center.isCooling("c"), each.admitted);
        center.observe({});
    }
}

TEST_F(ResolutionCenterTests, SecondAdmissionChangesNothingAndRowsCompareByFlagAndStatus) {
    answer("a");
    const auto generation = center.rowsGeneration();
    center.observe({{"a", session(AgentActivity::idle)}});
    EXPECT_EQ(center.rowsGeneration(), generation);

    ResolutionCenter::Row one{session(AgentActivity::needsInput, "x"), false};
    ResolutionCenter::Row other{session(AgentActivity::needsInput, "y"), false};
    EXPECT_EQ(one, other);
    other.cooled = true;
    EXPECT_NE(one, other);
}

TEST_F(ResolutionCenterTests, WorkOutlivingTheCentreDoesNothing) {
    auto doomed = std::make_unique<ResolutionCenter>(queue);
    doomed->observe({{"a", session(AgentActivity::needsInput)}});
    doomed->observe({{"a", session(AgentActivity::working)}});
    doomed.reset();
    queue.advance(2s); // under the sanitizers, a use after free would stop here
}

// ---- Fed by the state ----

class ResolutionCenterStateTests : public ::testing::Test {
protected:
    testing::PanelHookScenario scenario;

    const std::vector<std::string>& needsYou() {
        return scenario.state->panelGroups(scenario.state->hiddenSessionIds()).pinned;
    }
};

TEST_F(ResolutionCenterStateTests, AnsweredPermissionStaysOnTheNeedsYouListWhileItCools) {
    scenario.working("s1");
    auto held = scenario.permission("s1", "p1");
    scenario.queue.runPending();
    ASSERT_EQ(needsYou(), std::vector<std::string>{"s1"});

    scenario.state->approvePermission(false, std::string("p1"));
    ResolutionCenter& center = scenario.state->resolution();
    ASSERT_NE(scenario.state->cards().at("s1").status, AgentActivity::needsInput);
    ASSERT_TRUE(center.isCooling("s1"));
    EXPECT_EQ(center.frozen("s1")->status, AgentActivity::needsInput);
    EXPECT_EQ(needsYou(), std::vector<std::string>{"s1"}) << "the cooling card keeps its place";

    scenario.drainTold();
    scenario.queue.advance(300ms);
    const auto told = scenario.drainTold();
    EXPECT_NE(std::ranges::find(told, AppStateField::resolution), told.end());
    EXPECT_TRUE(needsYou().empty());
    EXPECT_TRUE(center.plateHeld());
    scenario.queue.advance(700ms);
    EXPECT_FALSE(center.plateHeld());
}

} // namespace
} // namespace vidav
