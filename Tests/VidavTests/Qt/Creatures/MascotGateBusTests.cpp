// The mascot animation gate over the real lock notices: stand-ins of logind and the screen saver
// (python-dbusmock) on a private bus, which serves as both the system and the session bus here, and the gate
// on a main queue the test turns by hand.
#include "PrivateBusStub.h"
#include "Vidav/Qt/Creatures/MascotGateSignals.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidav {
namespace {

class MascotGateBusTests : public ::testing::Test, public ScreenNoticeListener {
protected:
    testing::PrivateBusStub stubs{QStringLiteral("lock-notices-stubs.py"), {}};
    ManualMainQueue queue;
    ReduceMotionSetting reduceMotion;
    MascotGateNotices notices;
    MascotGateSignals signals{notices, reduceMotion};
    MascotAnimationGate gate{queue, notices, reduceMotion.reduceMotion()};
    std::vector<ScreenNotice> heard;
    ScreenLockNotices lockNotices{*this, stubs.bus(), stubs.bus()};
    int published = 0;

    void screenNotice(ScreenNotice notice) override {
        heard.push_back(notice);
        signals.screenNotice(notice);
    }

    void SetUp() override {
        ASSERT_TRUE(stubs.connected());
        gate.addObserver([this] { ++published; });
        gate.start();
        lockNotices.start();
        ASSERT_TRUE(testing::waitForBus([&] { return !lockNotices.sessionPath().isEmpty(); }));
    }

    /// Sends `command` and waits until `count` notices were heard in all, then applies them as the main
    /// queue would.
    void send(const char* command, std::size_t count) {
        stubs.send(QString::fromUtf8(command));
        ASSERT_TRUE(testing::waitForBus([&] { return heard.size() >= count; })) << command;
        EXPECT_EQ(heard.size(), count) << command;
        queue.runPending();
    }
};

TEST_F(MascotGateBusTests, SleepWhileLockedStaysAsleepUntilTheUnlock) {
    gate.start();
    EXPECT_EQ(notices.observerCount(), 1u);

    send("lock c2", 1);
    EXPECT_FALSE(gate.isAwake());
    send("sleep", 2);
    send("wake", 3);
    EXPECT_EQ(heard[1], (ScreenNotice{ScreenNotice::Kind::sleep, true}));
    EXPECT_EQ(heard[2], (ScreenNotice{ScreenNotice::Kind::sleep, false}));
    EXPECT_FALSE(gate.isAwake());
    EXPECT_EQ(gate.epoch(), 0);
    send("unlock c2", 4);
    EXPECT_TRUE(gate.isAwake());
    EXPECT_EQ(gate.epoch(), 1);

    // Two wakes after one sleep raise the epoch once.
    send("sleep", 5);
    send("wake", 6);
    send("wake", 7);
    EXPECT_EQ(gate.epoch(), 2);

    // The saver: asleep at its start, a new epoch at its stop.
    send("dark", 8);
    EXPECT_FALSE(gate.isAwake());
    EXPECT_EQ(gate.epoch(), 2);
    send("woken", 9);
    EXPECT_TRUE(gate.isAwake());
    EXPECT_EQ(gate.epoch(), 3);
    EXPECT_EQ(published, 6);
}

TEST_F(MascotGateBusTests, OnlyLogindPutsItToSleepAndItsLeavingWakesIt) {
    // A sleep signal from a program that is not logind says nothing; the lock after it is heard first.
    stubs.send(QStringLiteral("impostor-sleep"));
    send("lock c2", 1);
    EXPECT_EQ(heard[0], (ScreenNotice{ScreenNotice::Kind::lock, true}));
    send("dark", 2);
    EXPECT_FALSE(gate.isAwake());

    // logind and the saver leave the bus: the lock and the saver go with them, so the gate is not left
    // waiting for an unlock that cannot come.
    stubs.send(QStringLiteral("vanish"));
    ASSERT_TRUE(testing::waitForBus([&] {
        queue.runPending();
        return gate.isAwake();
    }));
    EXPECT_EQ(gate.epoch(), 1);
}

TEST_F(MascotGateBusTests, ReduceMotionOnFreezesOffStartsAnEpoch) {
    reduceMotion.setReduceMotion(true);
    EXPECT_FALSE(gate.reduceMotion()) << "applied on a later turn";
    queue.runPending();
    EXPECT_TRUE(gate.reduceMotion());
    EXPECT_EQ(gate.epoch(), 0);
    // An unchanged setting publishes nothing.
    reduceMotion.setReduceMotion(true);
    queue.runPending();
    EXPECT_EQ(published, 1);
    reduceMotion.setReduceMotion(false);
    queue.runPending();
    EXPECT_FALSE(gate.reduceMotion());
    EXPECT_EQ(gate.epoch(), 1);
    EXPECT_EQ(published, 2);
}

TEST(MascotGateBus, WithoutABusTheGateStaysFavourable) {
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("no-gate-bus"));
    {
        ManualMainQueue queue;
        ReduceMotionSetting reduceMotion;
        MascotGateNotices notices;
        MascotGateSignals signals(notices, reduceMotion);
        MascotAnimationGate gate(queue, notices);
        ScreenLockNotices lockNotices(signals, nowhere, nowhere);
        gate.start();
        lockNotices.start();
        queue.runPending();
        EXPECT_TRUE(gate.isAwake());
        EXPECT_EQ(gate.epoch(), 0);
        EXPECT_EQ(queue.pendingCount(), 0u);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-gate-bus"));
}

} // namespace
} // namespace vidav
