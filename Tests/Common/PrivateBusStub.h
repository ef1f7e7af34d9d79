// A stand-in service script on a private D-Bus bus of its own (dbus-run-session), and a connection of the
// test's to that bus. The script prints the bus address, then "ready"; each command line written to it is
// answered "done <command>" once carried out.
#pragma once

#include "QtPolling.h"
#include "TestPaths.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vidav::testing {

/// Generous: only a broken test waits this long.
inline constexpr int busPatienceMs = 15000;

/// Runs Qt's events until `condition` holds; whether it came to hold within the patience.
inline bool waitForBus(const std::function<bool()>& condition) {
    return runEventsUntil(condition, busPatienceMs);
}

class PrivateBusStub {
public:
    /// Starts the fixture script `script` (in Tests/Fixtures) with `arguments`.
    PrivateBusStub(const QString& script, const QStringList& arguments) {
        static std::atomic<int> serial{0};
        connectionName_ = QStringLiteral("private-bus-stub-%1").arg(++serial);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("dbus-run-session", QStringList{"--", "/usr/bin/python3",
                                                       QString::fromUtf8(paths::ownFixtures) + "/" + script} +
                                               arguments);
        if (!process_.waitForStarted(busPatienceMs))
            return;
        const QString address = readLine();
        if (readLine() != "ready")
            return;
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, connectionName_));
    }
    ~PrivateBusStub() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        process_.closeWriteChannel();
        if (!process_.waitForFinished(busPatienceMs))
            process_.kill();
        process_.waitForFinished(busPatienceMs);
    }
    PrivateBusStub(const PrivateBusStub&) = delete;
    PrivateBusStub& operator=(const PrivateBusStub&) = delete;

    bool connected() const { return bus_ && bus_->isConnected(); }
    QDBusConnection& bus() { return *bus_; }

    /// Sends a command and waits until the stub has carried it out.
    void send(const QString& command) {
        process_.write((command + "\n").toUtf8());
        process_.waitForBytesWritten(busPatienceMs);
        EXPECT_EQ(readLine(), "done " + command);
    }

private:
    QString readLine() {
        QDeadlineTimer deadline(busPatienceMs);
        while (!process_.canReadLine() && !deadline.hasExpired())
            process_.waitForReadyRead(100);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
};

} // namespace vidav::testing
