// Reduce motion from a stand-in of the desktop settings portal on a private bus (dbus-run-session).
#include "TestPaths.h"
#include "Vidav/Qt/Accessibility/PortalReduceMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vidav {
namespace {

/// Generous: only a broken test waits this long.
constexpr int patienceMs = 15000;

bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(patienceMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// The stub on its own bus, and a connection of ours to that bus.
class PortalStub {
public:
    explicit PortalStub(QStringList arguments) {
        static std::atomic<int> serial{0};
        connectionName_ = QStringLiteral("portal-stub-%1").arg(++serial);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("dbus-run-session", QStringList{"--", "/usr/bin/python3",
                                                       QString::fromUtf8(vidav::testing::paths::ownFixtures) +
                                                           "/settings-portal-stub.py"} +
                                               arguments);
        if (!process_.waitForStarted(patienceMs))
            return;
        const QString address = readLine();
        if (readLine() != "ready")
            return;
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, connectionName_));
    }
    ~PortalStub() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        process_.closeWriteChannel();
        if (!process_.waitForFinished(patienceMs))
            process_.kill();
        process_.waitForFinished(patienceMs);
    }

    bool connected() const { return bus_ && bus_->isConnected(); }
    QDBusConnection& bus() { return *bus_; }

    /// Sends a command and waits until the stub has carried it out.
    void send(const QString& word) {
        process_.write((word + "\n").toUtf8());
        process_.waitForBytesWritten(patienceMs);
        EXPECT_EQ(readLine(), "done " + word);
    }

private:
    QString readLine() {
        QDeadlineTimer deadline(patienceMs);
        while (!process_.canReadLine() && !deadline.hasExpired())
            process_.waitForReadyRead(100);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
};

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
