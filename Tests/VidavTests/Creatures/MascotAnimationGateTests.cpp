// The animation gate's state machine: notices applied on a later turn of the main queue, the awake rule and
// the epoch that rises once at each return to motion.
#include "Vidav/Creatures/MascotAnimationGate.h"

#include <gtest/gtest.h>

#include <memory>

namespace vidav {
namespace {

using GateNoticeKind = MascotGateNotice::Kind;

class MascotAnimationGateTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    MascotGateNotices notices;
    std::unique_ptr<MascotAnimationGate> gate = std::make_unique<MascotAnimationGate>(queue, notices);
    int published = 0;

    void SetUp() override {
        gate->start();
        gate->addObserver([this] { ++published; });
    }
    void tell(GateNoticeKind kind, bool on) {
        notices.publish({kind, on});
        queue.runPending();
    }
};

TEST_F(MascotAnimationGateTests, StartsFavourableAndListensOnce) {
    EXPECT_TRUE(gate->isAwake());
    EXPECT_TRUE(gate->isPanelVisible());
    EXPECT_FALSE(gate->reduceMotion());
    EXPECT_EQ(gate->epoch(), 0);
    gate->start();
    EXPECT_EQ(notices.observerCount(), 1u);
    gate.reset();
    EXPECT_EQ(notices.observerCount(), 0u);
    // Created while the desktop reduces motion, it says so before any notice.
    MascotAnimationGate reduced(queue, notices, true);
    EXPECT_TRUE(reduced.reduceMotion());
    EXPECT_EQ(notices.observerCount(), 0u) << "nothing is heard before start";
}

TEST_F(MascotAnimationGateTests, ANoticeLandsOnALaterTurnAndNotAtAllOnceTheGateIsGone) {
    notices.publish({GateNoticeKind::screenLock, true});
    EXPECT_TRUE(gate->isAwake()) << "not inside the notice";
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_FALSE(gate->isAwake());

    notices.publish({GateNoticeKind::screenLock, false});
    gate.reset();
    EXPECT_EQ(queue.runPending(), 1u); // ran, and touched nothing
}

TEST_F(MascotAnimationGateTests, SleepWhileLockedWakesOnlyAtTheUnlock) {
    tell(GateNoticeKind::screenLock, true);
    tell(GateNoticeKind::displaySleep, true);
    EXPECT_FALSE(gate->isAwake());
    tell(GateNoticeKind::displaySleep, false);
    EXPECT_FALSE(gate->isAwake());
    EXPECT_EQ(gate->epoch(), 0);
    tell(GateNoticeKind::screenLock, false);
    EXPECT_TRUE(gate->isAwake());
    EXPECT_EQ(gate->epoch(), 1);
    EXPECT_EQ(published, 2);
}

TEST_F(MascotAnimationGateTests, RepeatedNoticesChangeNothingMore) {
    tell(GateNoticeKind::displaySleep, true);
    tell(GateNoticeKind::displaySleep, false);
    tell(GateNoticeKind::displaySleep, false);
    EXPECT_EQ(gate->epoch(), 1);
    // The saver: asleep at its start, a new epoch at its stop only.
    tell(GateNoticeKind::screenSaver, true);
    EXPECT_FALSE(gate->isAwake());
    EXPECT_EQ(gate->epoch(), 1);
    tell(GateNoticeKind::screenSaver, false);
    EXPECT_EQ(gate->epoch(), 2);
    const int before = published;
    // An unlock while never locked, a saver stop while none ran, reduce motion already off: nothing.
    tell(GateNoticeKind::screenLock, false);
    tell(GateNoticeKind::screenSaver, false);
    tell(GateNoticeKind::reduceMotion, false);
    EXPECT_EQ(published, before);
    EXPECT_EQ(gate->epoch(), 2);
}

TEST_F(MascotAnimationGateTests, ReduceMotionOffStartsAnEpochOnDoesNot) {
    tell(GateNoticeKind::reduceMotion, true);
    EXPECT_TRUE(gate->reduceMotion());
    EXPECT_EQ(gate->epoch(), 0);
    EXPECT_TRUE(gate->isAwake());
    tell(GateNoticeKind::reduceMotion, false);
    EXPECT_FALSE(gate->reduceMotion());
    EXPECT_EQ(gate->epoch(), 1);
    EXPECT_EQ(published, 2);
}

TEST_F(MascotAnimationGateTests, ThePanelShownAgainStartsAnEpoch) {
    gate->setPanelVisible(true);
    EXPECT_EQ(published, 0);
    gate->setPanelVisible(false);
    EXPECT_EQ(gate->epoch(), 0);
    gate->setPanelVisible(false);
    gate->setPanelVisible(true);
    EXPECT_EQ(gate->epoch(), 1);
    EXPECT_EQ(published, 2);
}

} // namespace
} // namespace vidav
