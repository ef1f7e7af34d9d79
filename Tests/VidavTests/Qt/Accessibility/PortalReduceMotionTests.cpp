// Reduce motion from a stand-in of the desktop settings portal on a private bus (dbus-run-session).
#include "PrivateBusStub.h"
#include "Vidav/Qt/Accessibility/PortalReduceMotion.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <functional>

namespace vidav {
namespace {

/// The settings portal's stand-in on a bus of its own.
class PortalStub : public testing::PrivateBusStub {
public:
    explicit PortalStub(const QStringList& arguments)
        : PrivateBusStub(QStringLiteral("settings-portal-stub.py"), arguments) {}
};

bool waitFor(const std::function<bool()>& condition) {
    return testing::waitForBus(condition);
}

TEST(PortalReduceMotion, ReadsAndFollowsTheAnimationsSetting) {
    PortalStub stub({"--animations-off"});
    ASSERT_TRUE(stub.connected());
    ReduceMotionSetting setting;
    PortalReduceMotion portal(setting, stub.bus());
    EXPECT_TRUE(portal.portalAnswered());
    EXPECT_TRUE(setting.reduceMotion());

    stub.send("other");
    stub.send("true");
    EXPECT_TRUE(waitFor([&] { return !setting.reduceMotion(); }));
    stub.send("false");
    EXPECT_TRUE(waitFor([&] { return setting.reduceMotion(); }));
}

TEST(PortalReduceMotion, OtherKeysAndOtherValuesChangeNothing) {
    PortalStub stub({});
    ASSERT_TRUE(stub.connected());
    ReduceMotionSetting setting;
    int changes = 0;
    setting.addObserver([&](bool) { ++changes; });
    PortalReduceMotion portal(setting, stub.bus());
    EXPECT_FALSE(setting.reduceMotion());
    stub.send("other");
    stub.send("text");
    // A real change after them is seen, so they had their turn and did nothing.
    stub.send("false");
    EXPECT_TRUE(waitFor([&] { return setting.reduceMotion(); }));
    EXPECT_EQ(changes, 1);
}

TEST(PortalReduceMotion, IsOffWhenNoPortalAnswers) {
    PortalStub stub({"--no-portal"});
    ASSERT_TRUE(stub.connected());
    ReduceMotionSetting setting;
    PortalReduceMotion portal(setting, stub.bus());
    EXPECT_FALSE(portal.portalAnswered());
    EXPECT_FALSE(setting.reduceMotion());

    ReduceMotionSetting unconnected;
    PortalReduceMotion nowhere(unconnected,
                               QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("no-bus")));
    EXPECT_FALSE(nowhere.portalAnswered());
    EXPECT_FALSE(unconnected.reduceMotion());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
} // namespace vidav
