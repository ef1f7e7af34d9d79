// A PulseAudio server of the test's own, under the temporary home, whose only sink is a null sink; and
// `pactl subscribe` on it, whose lines tell each playback stream opened, whenever the test looks. A process
// that plays into it names it in PULSE_SERVER (address()).
#pragma once

#include "QtPolling.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

namespace vidav::testing {

class PrivatePulseAudio {
public:
    /// Generous: only a broken test waits this long.
    static constexpr int patienceMs = 20000;

    PrivatePulseAudio() {
        const QString server = QStandardPaths::findExecutable("pulseaudio");
        pactl_ = QStandardPaths::findExecutable("pactl");
        if (server.isEmpty() || pactl_.isEmpty())
            return;
        installed_ = true;
        const std::filesystem::path folder = testHome() / "pulse";
        std::filesystem::create_directories(folder / "runtime");
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        const QString socket = QString::fromStdString((folder / "native").string());
        address_ = "unix:" + socket;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(folder.string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder / "runtime").string()));
        // Nothing of the desktop's: no bus to register on, and no display to start one through.
        environment.insert("DBUS_SESSION_BUS_ADDRESS",
                           "unix:path=" + QString::fromStdString((folder / "no-bus").string()));
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // Anonymous clients are safe on a socket in a folder only this user can enter.
        server_.start(server, {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--log-target=stderr", "--log-level=error", "-L",
                               "module-null-sink sink_name=vidav_test_sink", "-L",
                               "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        if (!server_.waitForStarted(patienceMs))
            return;
        answering_ = waitFor([&] { return pactl({"info"}) || server_.state() != QProcess::Running; }) &&
                     server_.state() == QProcess::Running;
        if (!answering_)
            return;
        // Subscribed once a change made after its start is seen: the probe sink's mute is toggled until one
        // is.
        events_.start(pactl_, {"-s", address_, "subscribe"});
        if (!events_.waitForStarted(patienceMs) ||
            !pactl({"load-module", "module-null-sink", "sink_name=vidav_probe_sink"}))
            return;
        QDeadlineTimer deadline(patienceMs);
        while (!listening_ && !deadline.hasExpired()) {
            pactl({"set-sink-mute", "vidav_probe_sink", "toggle"});
            listening_ = waitFor([&] { return take("'change' on sink #") > 0; }, 500);
        }
        take("");
    }
    ~PrivatePulseAudio() {
        for (QProcess* process : {&events_, &server_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(patienceMs))
                process->kill();
            process->waitForFinished(patienceMs);
        }
    }
    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    /// Whether pulseaudio and pactl are there at all.
    bool installed() const { return installed_; }
    /// Whether the server answers and its events are followed.
    bool listening() const { return answering_ && listening_; }
    /// What the server said (its errors).
    QString log() { return QString::fromUtf8(server_.readAll()); }
    /// The server's address, for PULSE_SERVER.
    const QString& address() const { return address_; }

    /// Waits until a playback stream has been opened since the last look.
    bool streamOpened(int limitMs = patienceMs) {
        return waitFor([&] { return take("'new' on sink-input") > 0; }, limitMs);
    }

    /// How many playback streams are open now, or -1 when the server does not say.
    int playbackStreams() {
        QProcess tool;
        tool.start(pactl_, {"-s", address_, "list", "short", "sink-inputs"});
        if (!tool.waitForFinished(patienceMs) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0)
            return -1;
        return static_cast<int>(
            QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size());
    }

    /// Runs Qt's events until `condition` holds; whether it came to hold within the limit.
    static bool waitFor(const std::function<bool()>& condition, int limitMs = patienceMs) {
        return runEventsUntil(condition, limitMs);
    }

private:
    /// How many of the events read since the last look mention `what`; the others are kept.
    int take(const QString& what) {
        while (events_.canReadLine())
            seen_ << QString::fromUtf8(events_.readLine()).trimmed();
        const auto count = seen_.filter(what).size();
        seen_.removeIf([&](const QString& line) { return line.contains(what); });
        return static_cast<int>(count);
    }

    bool pactl(const QStringList& arguments) {
        QProcess tool;
        tool.start(pactl_, QStringList{"-s", address_} + arguments);
        return tool.waitForFinished(patienceMs) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }

    bool installed_ = false;
    bool answering_ = false;
    bool listening_ = false;
    QString pactl_;
    QString address_;
    QProcess server_;
    QProcess events_;
    QStringList seen_;
};

} // namespace vidav::testing
