// The desktop's notices that the screen was locked or unlocked, or that the displays went dark or woke:
// logind's Lock and Unlock of our own login session on the system bus, and the screen saver's ActiveChanged
// on the session bus. Only the services' own names are listened to, so another program on the bus cannot fake
// a lock. Nothing is asked at start: the state is told from the first notice on.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace vidav {

class ScreenLockNotices : public QObject {
    Q_OBJECT
public:
    static constexpr const char* loginService = "org.freedesktop.login1";
    static constexpr const char* loginPath = "/org/freedesktop/login1";
    static constexpr const char* loginManagerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* loginSessionInterface = "org.freedesktop.login1.Session";
    static constexpr const char* screenSaverService = "org.freedesktop.ScreenSaver";
    static constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

    /// `notice` is told true for a lock or dark displays, false for an unlock or woken displays.
    ScreenLockNotices(std::function<void(bool locked)> notice,
                      QDBusConnection systemBus = QDBusConnection::systemBus(),
                      QDBusConnection sessionBus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    /// Listens to the screen saver at once, and to logind once it has named our session (without blocking).
    /// Once only.
    void start();

    /// The object path of our login session; empty until logind has answered, or when it did not.
    const QString& sessionPath() const { return sessionPath_; }

private Q_SLOTS:
    void sessionLocked();
    void sessionUnlocked();
    void screenSaverActiveChanged(bool active);

private:
    void followSession(const QString& path);

    std::function<void(bool)> notice_;
    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QString sessionPath_;
    bool started_ = false;
};

} // namespace vidav
