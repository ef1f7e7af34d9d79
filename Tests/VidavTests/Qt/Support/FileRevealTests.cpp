// Revealing a file over a real D-Bus daemon of the test's own: a file manager that answers ShowItems gets the
// file's URI and nothing else opens; with none on the bus, the file's folder is opened, never the file.
#include "Vidav/Qt/Support/FileReveal.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>

#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

/// org.freedesktop.FileManager1 as a file manager serves it: records every ShowItems and answers it.
class RecordingFileManager final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
            return false;
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<QStringList> shown;
};

class FileRevealTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/dbus-daemon"))
            GTEST_SKIP() << "needs dbus-daemon";
        const std::string address = "unix:path=" + (folder.path() / "bus").string();
        daemon.start("/usr/bin/dbus-daemon",
                     {"--session", "--nofork", "--address=" + QString::fromStdString(address)});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        ASSERT_TRUE(until([&] {
            client = QDBusConnection::connectToBus(QString::fromStdString(address), "reveal-client");
            if (!client.isConnected())
                QDBusConnection::disconnectFromBus("reveal-client");
            return client.isConnected();
        }));
        service = QDBusConnection::connectToBus(QString::fromStdString(address), "reveal-file-manager");
        ASSERT_TRUE(service.isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("reveal-client");
        QDBusConnection::disconnectFromBus("reveal-file-manager");
        daemon.terminate();
        daemon.waitForFinished(10000);
    }
    /// Runs Qt's events until `condition` holds, for at most ten seconds.
    static bool until(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    FileReveal reveal() {
        return FileReveal::onBus(client, [this](const QString& folder) { opened.push_back(folder); });
    }

    testing::TemporaryDirectory folder{"vidav-reveal-bus"};
    QProcess daemon;
    QDBusConnection client{QString()};
    QDBusConnection service{QString()};
    std::vector<QString> opened;
};

TEST_F(FileRevealTests, AFileManagerOnTheBusShowsTheFileSelected) {
    RecordingFileManager manager;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    reveal().reveal("/home/me/.codex/hooks file.json");
    ASSERT_TRUE(until([&] { return !manager.shown.empty(); }));
    EXPECT_EQ(manager.shown[0], QStringList{"file:///home/me/.codex/hooks%20file.json"});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(opened.empty()) << "nothing else opens";
    service.unregisterObject("/org/freedesktop/FileManager1");
}

TEST_F(FileRevealTests, WithoutAFileManagerTheFoldersOpenedNeverTheFile) {
    reveal().reveal("/home/me/.config/agent/run.desktop");
    ASSERT_TRUE(until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{"/home/me/.config/agent"});
    // A path that names no absolute file reveals nothing.
    opened.clear();
    reveal().reveal("relative/settings.json");
    reveal().reveal("");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace vidav
