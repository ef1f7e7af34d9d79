// The desktop's notices that the screen was locked or unlocked, that the displays went dark or woke, or that
// the machine is going to sleep or woke: logind's Lock and Unlock of our own login session and its manager's
// PrepareForSleep on the system bus, and the screen saver's ActiveChanged on the session bus. Only the
// services' own names are listened to, so another program on the bus cannot fake a lock. Nothing is asked at
// start: the state is told from the first notice on. A service that leaves the bus takes its state with it:
// its notices are told as ended, so nothing waits for an unlock that can no longer come.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace vidav {

/// One notice: which of the three it is, and whether it began (locked, dark, asleep) or ended.
struct ScreenNotice {
    enum class Kind { lock, screenSaver, sleep };
    Kind kind = Kind::lock;
    bool active = false;
    bool operator==(const ScreenNotice&) const = default;
};

/// Who is told the notices, on the main thread.
class ScreenNoticeListener {
public:
    virtual ~ScreenNoticeListener() = default;
    virtual void screenNotice(ScreenNotice notice) = 0;
};

class ScreenLockNotices : public QObject {
    Q_OBJECT
public:
    static constexpr const char* loginService = "org.freedesktop.login1";
    static constexpr const char* loginPath = "/org/freedesktop/login1";
    static constexpr const char* loginManagerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* loginSessionInterface = "org.freedesktop.login1.Session";
    static constexpr const char* screenSaverService = "org.freedesktop.ScreenSaver";
    static constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

    /// `listener`, which outlives the notices, is told each lock, unlock, saver start and stop, sleep and
    /// wake.
    ScreenLockNotices(ScreenNoticeListener& listener,
                      QDBusConnection systemBus = QDBusConnection::systemBus(),
                      QDBusConnection sessionBus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    /// Listens to the screen saver and logind's sleep at once, and to logind's lock once it has named our
    /// session (without blocking). Once only.
    void start();

    /// The object path of our login session; empty until logind has answered, or when it did not.
    const QString& sessionPath() const { return sessionPath_; }

private Q_SLOTS:
    void sessionLocked();
    void sessionUnlocked();
    void screenSaverActiveChanged(bool active);
    void prepareForSleep(bool asleep);

private:
    void followSession(const QString& path);

    void tell(ScreenNotice::Kind kind, bool active);

    ScreenNoticeListener& listener_;
    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QString sessionPath_;
    bool started_ = false;
};

} // namespace vidav
