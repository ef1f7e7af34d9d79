// The conversation wells' centre on a hand-run queue, a test clock and a pointer the test moves.
#include "Vidav/Card/ConversationPreviewCenter.h"

#include "../../Common/TestClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using WellCenter = ConversationPreviewCenter;

class ConversationPreviewCenterTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    WellCenter::Point pointer{100, 100};
    bool animates = true;
    int changes = 0;
    std::unique_ptr<WellCenter> center;

    void SetUp() override { remake(); }

    void remake() {
        center = std::make_unique<WellCenter>(
            WellCenter::Services{queue, settings, VidavClock{[this] { return queue.now(); }},
                                 [this] { return pointer; }, [this] { return animates; }});
        center->addObserver([this] { ++changes; });
    }

    void after(Duration delay) { queue.advance(delay); }
    /// The pointer moves far enough to count as a real move.
    void movePointer() { pointer.x += 50; }
    /// Hovers `card` until its dwell opened it.
    void openByDwell(const std::string& card) {
        center->hover(card, true, true);
        after(1500ms);
        ASSERT_EQ(center->openSessionId(), card);
    }
};

TEST_F(ConversationPreviewCenterTests, TheRevealFollowsTheCriticallyDampedSpring) {
    const TimePoint start = queue.now();
    const WellCenter::RevealRun run{start, 0, 1};
    for (double t : {0.0, 0.05, 0.16, 0.32, 0.4}) {
        const double wt = 2 * M_PI / 0.32 * t;
        EXPECT_NEAR(run.value(start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(t))),
                    1 - (1 + wt) * std::exp(-wt), 1e-6)
            << t;
    }
    EXPECT_EQ(run.value(start - 1s), 0);
    EXPECT_NEAR(WellCenter::RevealRun({start, 1, 0}).value(start + 400ms), 1 - 0.99660, 1e-4);
}

TEST_F(ConversationPreviewCenterTests, DwellOpensAndMovingToAnotherCardClosesAtOnceAndDwellsAgain) {
    center->hover("A", true, true);
    after(1499ms);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
    after(1ms);
    EXPECT_EQ(center->openSessionId(), "A");
    EXPECT_TRUE(center->openedByHover());

    movePointer();
    center->hover("A", false, true);
    // The exit closed A already; entering B starts its own dwell.
    EXPECT_EQ(center->openSessionId(), std::nullopt);
    center->hover("B", true, true);
    EXPECT_EQ(center->closingSessionId(), "A");
    after(1499ms);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
    after(1ms);
    EXPECT_EQ(center->openSessionId(), "B");
}

TEST_F(ConversationPreviewCenterTests, EnteringAnotherCardClosesTheOpenWellAtOnce) {
    openByDwell("A");
    movePointer();
    center->hover("B", true, true);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
    EXPECT_EQ(center->closingSessionId(), "A");
    after(1500ms);
    EXPECT_EQ(center->openSessionId(), "B");
}

TEST_F(ConversationPreviewCenterTests, TheStoredDwellIsUsedAndZeroOrNegativeMeansOneAndAHalfSeconds) {
    struct Case {
        double stored;
        Duration dwell;
    };
    for (const Case& each : {Case{0.25, 250ms}, Case{0, 1500ms}, Case{-3, 1500ms}, Case{NAN, 1500ms}}) {
        settings.setValue("conversationWellDwell", each.stored);
        center->dismiss();
        center->hover("A", true, true);
        after(each.dwell - 1ms);
        EXPECT_EQ(center->openSessionId(), std::nullopt) << each.stored;
        after(1ms);
        EXPECT_EQ(center->openSessionId(), "A") << each.stored;
    }
}

TEST_F(ConversationPreviewCenterTests, CrossingsWhileThePointerHasNotMovedSinceTheOpenAreIgnored) {
    openByDwell("A");
    // The open pushed the cards under a resting pointer: less than 2 pt of drift on each axis.
    pointer.x += 1.9;
    pointer.y -= 1.9;
    center->hover("A", false, true);
    center->hover("B", true, true);
    center->pointerLeftTheCards();
    EXPECT_EQ(center->openSessionId(), "A");
    after(2s);
    EXPECT_EQ(center->openSessionId(), "A");

    pointer.x += 0.2; // now 2.1 pt away: a real move
    center->hover("B", true, true);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
}

TEST_F(ConversationPreviewCenterTests, AfterAHandDismissStayingDoesNotReopenButComingBackDoes) {
    openByDwell("A");
    center->handDismiss();
    EXPECT_EQ(center->openSessionId(), std::nullopt);
    center->hover("A", true, true);
    after(5s);
    EXPECT_EQ(center->openSessionId(), std::nullopt);

    movePointer();
    center->hover("A", false, true);
    center->hover("A", true, true);
    after(1500ms);
    EXPECT_EQ(center->openSessionId(), "A");
}

TEST_F(ConversationPreviewCenterTests, ACardGoneForTheGraceClosesItsWellAndOneBackInTimeKeepsIt) {
    center->cardAppeared("A");
    center->toggle("A");
    center->cardDisappeared("A");
    after(399ms);
    center->cardAppeared("A");
    after(1s);
    EXPECT_EQ(center->openSessionId(), "A");

    center->cardDisappeared("A");
    after(399ms);
    EXPECT_EQ(center->openSessionId(), "A");
    after(1ms);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
}

TEST_F(ConversationPreviewCenterTests, ADwellForACardThatLeftTheScreenOpensNothing) {
    center->cardAppeared("A");
    center->hover("A", true, true);
    center->cardDisappeared("A");
    after(1500ms);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
}

TEST_F(ConversationPreviewCenterTests, AHandOpenedWellSurvivesLeavingTheCardTheListAndTheZidize) {
    center->hover("A", true, true);
    center->toggle("A");
    EXPECT_FALSE(center->openedByHover());
    movePointer();
    center->hover("A", false, true);
    center->pointerLeftTheCards();
    center->dismissHoverWell();
    EXPECT_EQ(center->openSessionId(), "A");

    center->toggle("A");
    EXPECT_EQ(center->openSessionId(), std::nullopt);
}

TEST_F(ConversationPreviewCenterTests, LeavingTheZidizeClosesOnlyAHoverOpenedWell) {
    openByDwell("A");
    movePointer();
    center->dismissHoverWell();
    EXPECT_EQ(center->openSessionId(), std::nullopt);

    // A pending dwell is forgotten too.
    center->hover("B", true, true);
    center->dismissHoverWell();
    after(2s);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
}

TEST_F(ConversationPreviewCenterTests, AnIneligibleCardNeverDwells) {
    center->hover("A", true, false);
    after(2s);
    EXPECT_EQ(center->openSessionId(), std::nullopt);
}

TEST_F(ConversationPreviewCenterTests, WithReduceMotionTheRevealIsExactlyZeroOrOneAndNoRunIsKept) {
    animates = false;
    center->toggle("A");
    EXPECT_TRUE(center->runs().empty());
    EXPECT_EQ(center->closingSessionId(), std::nullopt);
    EXPECT_FALSE(center->settling());
    EXPECT_EQ(queue.pendingCount(), 0u);
    for (Duration at : {0ms, 10ms, 100ms}) {
        EXPECT_EQ(center->reveal("A", queue.now() + at), 1.0);
        EXPECT_EQ(center->reveal("B", queue.now() + at), 0.0);
    }
    center->toggle("B");
    EXPECT_EQ(center->reveal("A"), 0.0);
    EXPECT_EQ(center->reveal("B"), 1.0);
    EXPECT_TRUE(center->runs().empty());
}

TEST_F(ConversationPreviewCenterTests, ReopeningAHalfClosedWellContinuesFromItsValue) {
    center->toggle("A");
    after(400ms); // settled open
    ASSERT_TRUE(center->runs().empty());
    center->toggle("A");
    after(100ms);
    const double halfway = center->reveal("A");
    ASSERT_GT(halfway, 0.2);
    ASSERT_LT(halfway, 0.8);
    center->toggle("A");
    const auto run = center->runs().at("A");
    EXPECT_EQ(run.to, 1);
    EXPECT_DOUBLE_EQ(run.from, halfway);
    EXPECT_DOUBLE_EQ(center->reveal("A"), halfway);
}

TEST_F(ConversationPreviewCenterTests, TheSettleEmptiesTheRunsPointFourSecondsAfterTheLastChange) {
    center->toggle("A");
    EXPECT_TRUE(center->settling());
    EXPECT_TRUE(center->isCharged("A"));
    after(300ms);
    center->toggle("B"); // A closes, B opens: the settle starts over
    EXPECT_EQ(center->runs().size(), 2u);
    after(399ms);
    EXPECT_EQ(center->runs().size(), 2u);
    changes = 0;
    after(1ms);
    EXPECT_TRUE(center->runs().empty());
    EXPECT_FALSE(center->settling());
    EXPECT_EQ(center->closingSessionId(), std::nullopt);
    EXPECT_FALSE(center->isCharged("A"));
    EXPECT_TRUE(center->isCharged("B"));
    EXPECT_EQ(changes, 1);
    // At rest nothing is left to run.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ConversationPreviewCenterTests, NoTimerOutlivesTheCentre) {
    center->hover("A", true, true);
    center->toggle("B");
    center->cardDisappeared("B");
    center.reset();
    EXPECT_EQ(queue.pendingCount(), 0u);
    after(5s);
}

} // namespace
} // namespace vidav
