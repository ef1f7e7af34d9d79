// The lock notices from stand-ins of logind and the screen saver (python-dbusmock) on a private bus, which
// serves as both the system and the session bus here; and the quiet state they drive.
#include "PrivateBusStub.h"
#include "Vidav/Qt/Visibility/ScreenLockNotices.h"
#include "Vidav/Visibility/QuietState.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vidav {
namespace {

class LockStubs : public testing::PrivateBusStub {
public:
    LockStubs() : PrivateBusStub(QStringLiteral("lock-notices-stubs.py"), {}) {}
};

/// Hands each notice to the test's own step.
struct ToldNotices final : ScreenNoticeListener {
    explicit ToldNotices(std::function<void(ScreenNotice)> told) : told(std::move(told)) {}
    std::function<void(ScreenNotice)> told;
    void screenNotice(ScreenNotice notice) override { told(notice); }
};

TEST(ScreenLockNotices, OurSessionsLockAndTheScreenSaverCountOthersDoNot) {
    LockStubs stubs;
    ASSERT_TRUE(stubs.connected());
    std::vector<bool> notices;
    ToldNotices listener([&](ScreenNotice notice) { notices.push_back(notice.active); });
    ScreenLockNotices lockNotices(listener, stubs.bus(), stubs.bus());
    lockNotices.start();
    lockNotices.start();
    ASSERT_TRUE(testing::waitForBus([&] { return !lockNotices.sessionPath().isEmpty(); }));
    EXPECT_EQ(lockNotices.sessionPath(), "/org/freedesktop/login1/session/c2");

    // Another session's lock and a lock signal from a program that is not logind say nothing; the unlock
    // after them is seen, so they had their turn.
    stubs.send("lock c3");
    stubs.send("impostor-lock c2");
    stubs.send("unlock c2");
    ASSERT_TRUE(testing::waitForBus([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices, std::vector<bool>{false});

    stubs.send("lock c2");
    stubs.send("woken");
    stubs.send("dark");
    stubs.send("unlock c2");
    ASSERT_TRUE(testing::waitForBus([&] { return notices.size() == 5; }));
    EXPECT_EQ(notices, (std::vector<bool>{false, true, false, true, false}));
}

TEST(ScreenLockNotices, DriveTheQuietStateOnlyWhileItsSettingIsOn) {
    LockStubs stubs;
    ASSERT_TRUE(stubs.connected());
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    QuietState quiet(queue, settings, {});
    int told = 0;
    ToldNotices listener([&](ScreenNotice notice) {
        ++told;
        quiet.screenLockNotice(notice.active);
    });
    ScreenLockNotices lockNotices(listener, stubs.bus(), stubs.bus());
    lockNotices.start();
    quiet.start();
    const std::set<QuietState::Reason> locked{QuietState::Reason::screenLocked};

    // The setting off: the notice is kept but gives no reason, until the setting is on.
    stubs.send("dark");
    ASSERT_TRUE(testing::waitForBus([&] { return told == 1; }));
    EXPECT_TRUE(quiet.reasons().empty());
    settings.setValue("quietWhileScreenLocked", true);
    quiet.recompute();
    EXPECT_EQ(quiet.reasons(), locked);

    stubs.send("woken");
    EXPECT_TRUE(testing::waitForBus([&] { return quiet.reasons().empty(); }));
    ASSERT_TRUE(testing::waitForBus([&] { return !lockNotices.sessionPath().isEmpty(); }));
    stubs.send("lock c2");
    EXPECT_TRUE(testing::waitForBus([&] { return quiet.reasons() == locked; }));
    stubs.send("unlock c2");
    EXPECT_TRUE(testing::waitForBus([&] { return quiet.reasons().empty(); }));
}

TEST(ScreenLockNotices, WithoutTheServicesNothingIsTold) {
    int notices = 0;
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("no-lock-bus"));
    {
        ToldNotices listener([&](ScreenNotice) { ++notices; });
        ScreenLockNotices lockNotices(listener, nowhere, nowhere);
        lockNotices.start();
        EXPECT_TRUE(lockNotices.sessionPath().isEmpty());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-lock-bus"));

    // logind absent from a bus that answers: its name has no owner, and no session is followed.
    testing::PrivateBusStub empty(QStringLiteral("settings-portal-stub.py"), {"--no-portal"});
    ASSERT_TRUE(empty.connected());
    ToldNotices listener([&](ScreenNotice) { ++notices; });
    ScreenLockNotices lockNotices(listener, empty.bus(), empty.bus());
    lockNotices.start();
    empty.send("true");
    EXPECT_TRUE(lockNotices.sessionPath().isEmpty());
    EXPECT_EQ(notices, 0);
}

} // namespace
} // namespace vidav
