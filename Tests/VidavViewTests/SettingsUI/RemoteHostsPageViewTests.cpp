// The Remote page in a real settings window on the test display: typing with the real keyboard fills the add
// form, Add lists a disconnected host and empties the form, each row follows the manager (driven through a
// stand-in forward and installer) and calls it, and the folder filter is stored only on Return.
#include "HookServerHarness.h"
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/Remote/SSHForwarder.h"
#include "Vidav/SettingsUI/SettingsInk.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

/// The forwards the manager makes: the last one's status handler, and every host asked for, in order.
struct RemotePageForwards {
    std::vector<std::string> connected;
    RemoteForward::StatusHandler tell;

    std::unique_ptr<RemoteForward> make() {
        struct Forward final : RemoteForward {
            explicit Forward(RemotePageForwards& all) : all(all) {}
            void connect(const RemoteHost& host, const std::string&, const std::string&) override {
                all.connected.push_back(host.host);
                all.tell(ForwardStatus::connecting());
            }
            void disconnect() override { all.tell(ForwardStatus::disconnected()); }
            void setOnStatusChange(StatusHandler next) override { all.tell = std::move(next); }
            RemotePageForwards& all;
        };
        return std::make_unique<Forward>(*this);
    }
};

/// Installs only when the test says so.
struct RemotePageInstaller final : RemoteInstallService {
    explicit RemotePageInstaller(MainQueue& queue) : queue(queue) {}
    void prepareRemoteSocketPath(const RemoteHost&,
                                 std::function<void(std::expected<std::string, std::string>)> done) override {
        queue.post([done, path = remoteSocket] { done(path); });
    }
    void installAll(const RemoteHost&, const std::string&,
                    std::function<void(RemoteInstallResult)> done) override {
        pending.push_back(std::move(done));
    }
    MainQueue& queue;
    std::vector<std::function<void(RemoteInstallResult)>> pending;
    std::string remoteSocket = "/tmp/vidav-1000.sock";
};

class RemotePageView : public testing::SettingsWindowView {
protected:
    RemotePageView() { controller.setRemoteManager(&manager); }
    ~RemotePageView() override {
        // The page's model follows the manager: the window goes first.
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setRemoteManager(nullptr);
    }

    QString textOf(const QString& name) const {
        QQuickItem* item = one(name);
        return item ? item->property("text").toString() : QString("<missing %1>").arg(name);
    }
    /// Clicks the field and types `text` with the real keyboard.
    void typeInto(const QString& name, const std::string& text) const {
        QQuickItem* field = one(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        click(field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 10000)) << name.toStdString();
        desktop.run("xdotool type --delay 15 -- '" + text + "'");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return field->property("text").toString().endsWith(QString::fromStdString(text)); }, 10000))
            << name.toStdString() << ": " << field->property("text").toString().toStdString();
    }
    void grab(const std::string& name) const { testing::grabAs(host.window(), name); }
    bool openOnRemote() {
        navigation.setRequestedPage(SettingsPage::remote);
        return openAndShown() && QTest::qWaitFor([&] { return one("remotePage") != nullptr; }, 20000);
    }
    std::string onlyHostID() const {
        const auto hosts = manager.hosts();
        return hosts.size() == 1 ? hosts.front().id : std::string();
    }

    InMemorySettingsBackend hostSettings;
    RemotePageForwards forwards;
    RemotePageInstaller installer{queue};
    IoThread io;
    /// The manager's maker of forwards: the stand-in unless a test puts the real one.
    std::function<std::unique_ptr<RemoteForward>()> makeForward = [this] { return forwards.make(); };
    RemoteManager manager{
        {queue, hostSettings, [this] { return makeForward(); }, installer,
         RemoteHostSockets{
             [](const RemoteHost&) { return std::expected<std::string, std::string>("/run/local.sock"); },
             [](const std::string&) {}},
         std::nullopt}};
};

TEST_F(RemotePageView, TypingAndAddListADisconnectedHostThatTheRowConnectsReconnectsAndRemoves) {
    ASSERT_TRUE(openOnRemote());
    EXPECT_EQ(host.window()->title(), "Remote");
    ASSERT_NE(one("remoteHostsEmpty"), nullptr);
    QQuickItem* add = one("remoteAddButton");
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    grab("settings-remote-empty");

    // A name of spaces keeps Add disabled; so does a host that ssh would read as an option.
    typeInto("remoteField-name-input", "   ");
    typeInto("remoteField-host-input", "-oProxyCommand=x");
    EXPECT_FALSE(add->isEnabled());
    one("remoteField-host-input")->setProperty("text", "");
    one("remoteField-name-input")->setProperty("text", "");
    typeInto("remoteField-name-input", " Build box ");
    typeInto("remoteField-host-input", " 127.0.0.1");
    typeInto("remoteField-user-input", "dev");
    typeInto("remoteField-port-input", "2222");
    typeInto("remoteField-identityFile-input", "~/.ssh/id_box");
    one("remoteAutoConnect")->setProperty("checked", true);
    EXPECT_TRUE(add->isEnabled());
    grab("settings-remote-form");

    click(add);
    ASSERT_TRUE(until([&] { return !onlyHostID().empty(); }));
    const std::string id = onlyHostID();
    const QString row = QString::fromStdString("remoteHostRow-" + id);
    ASSERT_TRUE(until([&] { return one(row) != nullptr; }));
    EXPECT_EQ(one("remoteHostsEmpty"), nullptr);
    EXPECT_EQ(textOf("remoteRowName"), "Build box");
    EXPECT_EQ(textOf("remoteRowTarget"), "dev@127.0.0.1:2222");
    EXPECT_EQ(textOf("remoteRowStatus"), "Disconnected");
    EXPECT_NE(one("remoteRowConnect"), nullptr);
    EXPECT_NE(one("remoteRowReconnect"), nullptr) << "offered also while disconnected";
    EXPECT_EQ(one("remoteRowMessage"), nullptr);
    EXPECT_EQ(one("remoteRowInstalling"), nullptr);
    for (const char* field : {"name", "host", "user", "port", "identityFile", "authSocket", "cwdFilter"})
        EXPECT_EQ(textOf(QString("remoteField-%1-input").arg(field)), "") << field;
    EXPECT_FALSE(one("remoteAutoConnect")->property("checked").toBool());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(forwards.connected.empty()) << "Add never connects, even with the toggle on";
    EXPECT_TRUE(manager.hosts().front().autoConnect);

    // Connect: connecting offers Disconnect; connected installs with the spinner, then shows the message.
    click(one("remoteRowConnect"));
    ASSERT_TRUE(until([&] { return textOf("remoteRowStatus") == "Connecting…"; }))
        << textOf("remoteRowStatus").toStdString();
    EXPECT_NE(one("remoteRowDisconnect"), nullptr);
    ASSERT_TRUE(until([&] { return !forwards.connected.empty(); }));
    forwards.tell(ForwardStatus::connected());
    ASSERT_TRUE(
        until([&] { return textOf("remoteRowStatus") == "Connected" && one("remoteRowInstalling"); }));
    EXPECT_NE(one("remoteRowSpinner"), nullptr);
    grab("settings-remote-connected-installing");
    ASSERT_EQ(installer.pending.size(), 1u);
    installer.pending.front()(RemoteInstallResult{true, "Claude Code: hooks installed"});
    ASSERT_TRUE(until([&] { return one("remoteRowInstalling") == nullptr && one("remoteRowMessage"); }));
    EXPECT_EQ(textOf("remoteRowMessage"), "Claude Code: hooks installed");
    grab("settings-remote-connected");

    // A failure shows its own text in the caption colour and offers Connect again.
    forwards.tell(ForwardStatus::failed("Connection refused"));
    ASSERT_TRUE(until([&] { return textOf("remoteRowStatus") == "Connection refused"; }));
    EXPECT_EQ(one("remoteRowStatus")->property("color").value<QColor>().rgba(),
              QmlVidavTheme::color(SettingsInk::caption()).rgba());
    EXPECT_NE(one("remoteRowConnect"), nullptr);
    grab("settings-remote-failed");

    // Something already answering at the remote socket is told in the page's own words.
    const ForwardStatus inUse = ForwardStatus::socketInUse("/tmp/vidav-1000.sock");
    forwards.tell(inUse);
    ASSERT_TRUE(until([&] { return textOf("remoteRowStatus") == QString::fromStdString(inUse.message); }))
        << textOf("remoteRowStatus").toStdString();
    EXPECT_NE(one("remoteRowConnect"), nullptr);
    grab("settings-remote-socket-in-use");

    // Reconnect disconnects and connects afresh; Remove takes the row away at once.
    forwards.connected.clear();
    click(one("remoteRowReconnect"));
    ASSERT_TRUE(until([&] {
        return forwards.connected.size() == 1 && textOf("remoteRowStatus") == "Connecting…";
    })) << textOf("remoteRowStatus").toStdString();
    EXPECT_EQ(forwards.connected.back(), "127.0.0.1");
    click(one("remoteRowRemove"));
    ASSERT_TRUE(until([&] { return one(row) == nullptr && one("remoteHostsEmpty") != nullptr; }));
    EXPECT_TRUE(manager.hosts().empty());
}

TEST_F(RemotePageView, ASocketThatAnswersOnTheRemoteMachineIsSaidOnceAndWhole) {
    // The remote machine is this one: a stand-in ssh runs each short command here and holds no forward, and
    // the application's own hook server answers at the remote socket path, as it does on a machine where
    // Quillmere runs too.
    const testing::TemporaryDirectory remote("vidav-remote-machine");
    testing::writeFile(remote.path() / "ssh",
                       "#!/bin/sh\n[ \"$1\" = -N ] && exec sleep 60\neval \"last=\\${$#}\"\n"
                       "exec /bin/sh -c \"$last\"\n");
    std::filesystem::permissions(remote.path() / "ssh", std::filesystem::perms::owner_all);
    installer.remoteSocket = (remote.path() / "quillmere-hooks-of-this-user-1000.sock").string();
    testing::ScopedVariable savedSocket("VIDAV_SOCKET_PATH");
    ::setenv("VIDAV_SOCKET_PATH", installer.remoteSocket.c_str(), 1);
    testing::RecordingAppState app;
    HookServer server(app, queue, io, VidavClock{[this] { return queue.now(); }}, hostSettings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {},
                                          .remoteSocketFolder = (remote.path() / "hosts").string()});
    ASSERT_TRUE(server.start().has_value());
    makeForward = SSHForwarder::maker(queue, io.context(), (remote.path() / "ssh").string());
    ASSERT_TRUE(manager.addHost(RemoteHost{"R1", "Build box", "box", "dev", 2222, "", false, "", ""}));

    ASSERT_TRUE(openOnRemote());
    ASSERT_TRUE(until([&] { return one("remoteRowConnect") != nullptr; }));
    click(one("remoteRowConnect"));
    const QString said = QString::fromStdString(ForwardStatus::socketInUse(installer.remoteSocket).message);
    ASSERT_TRUE(until([&] { return textOf("remoteRowStatus") == said; }))
        << textOf("remoteRowStatus").toStdString();
    EXPECT_EQ(manager.lastMessage("R1"), said.toStdString())
        << "the manager keeps the failure as the message";
    EXPECT_EQ(one("remoteRowMessage"), nullptr) << "the row says it once";
    QQuickItem* status = one("remoteRowStatus");
    EXPECT_FALSE(status->property("truncated").toBool()) << "and whole";
    EXPECT_GE(status->property("lineCount").toInt(), 2) << "longer than the row: wrapped";
    EXPECT_GT(status->mapToScene(QPointF(0, status->height())).y(), status->mapToScene(QPointF(0, 0)).y());
    EXPECT_LE(status->mapToScene(QPointF(status->width(), 0)).x(), host.window()->width());
    EXPECT_NE(one("remoteRowConnect"), nullptr);
    grab("settings-remote-socket-answers");
    EXPECT_TRUE(app.events.empty()) << "the question leaves no card";
}

TEST_F(RemotePageView, TheFolderFilterIsStoredTrimmedOnReturnAndTextLeftWithoutReturnIsDropped) {
    RemoteHost stored{"A1", "Box", "box", "", std::nullopt, "", false, "", "/srv/a"};
    ASSERT_TRUE(manager.addHost(stored));
    ASSERT_TRUE(openOnRemote());
    ASSERT_EQ(textOf("remoteRowFilter"), "/srv/a");

    // Typed and left: nothing stored; the page built again shows the stored filter.
    typeInto("remoteRowFilter", "/tmp/unsaved");
    EXPECT_EQ(manager.hosts().front().cwdFilter, "/srv/a");
    host.view()->select("general");
    host.view()->select("remote");
    ASSERT_TRUE(until([&] { return one("remoteRowFilter") != nullptr; }));
    EXPECT_EQ(textOf("remoteRowFilter"), "/srv/a");

    // Return commits it trimmed; the field then shows the stored text.
    one("remoteRowFilter")->setProperty("text", "");
    typeInto("remoteRowFilter", "  /home/me/x,  /srv/b ");
    desktop.run("xdotool key Return");
    ASSERT_TRUE(until([&] { return manager.hosts().front().cwdFilter == "/home/me/x,  /srv/b"; }))
        << manager.hosts().front().cwdFilter;
    ASSERT_TRUE(until([&] { return textOf("remoteRowFilter") == "/home/me/x,  /srv/b"; }))
        << textOf("remoteRowFilter").toStdString();

    // The status line follows the language in force, as the page's own texts do.
    EXPECT_EQ(textOf("remoteRowStatus"), "Disconnected");
    EXPECT_EQ(textOf("remotePageTitle"), "Remote Hosts");
    const std::string before = L10n::shared().language();
    L10n::shared().setLanguage("fr");
    const bool french = until([&] { return textOf("remoteRowStatus") == "Déconnecté"; });
    const bool frenchTitle = until([&] { return textOf("remotePageTitle") == "Hôtes distants"; });
    L10n::shared().setLanguage(before);
    EXPECT_TRUE(french) << textOf("remoteRowStatus").toStdString();
    EXPECT_TRUE(frenchTitle) << textOf("remotePageTitle").toStdString();
}

} // namespace
} // namespace vidav
