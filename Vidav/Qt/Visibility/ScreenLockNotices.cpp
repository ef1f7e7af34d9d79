#include "Vidav/Qt/Visibility/ScreenLockNotices.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace vidav {

ScreenLockNotices::ScreenLockNotices(ScreenNoticeListener& listener, QDBusConnection systemBus,
                                     QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), listener_(listener), systemBus_(std::move(systemBus)),
      sessionBus_(std::move(sessionBus)) {}

void ScreenLockNotices::start() {
    if (std::exchange(started_, true))
        return;
    // The screen saver announces itself on one path or another by desktop: any path of its own name counts.
    if (sessionBus_.isConnected()) {
        sessionBus_.connect(screenSaverService, QString(), screenSaverInterface, "ActiveChanged", this,
                            SLOT(screenSaverActiveChanged(bool)));
        auto* saverLeft = new QDBusServiceWatcher(screenSaverService, sessionBus_,
                                                  QDBusServiceWatcher::WatchForUnregistration, this);
        connect(saverLeft, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { tell(ScreenNotice::Kind::screenSaver, false); });
    }
    if (!systemBus_.isConnected())
        return;
    systemBus_.connect(loginService, loginPath, loginManagerInterface, "PrepareForSleep", this,
                       SLOT(prepareForSleep(bool)));
    auto* loginLeft =
        new QDBusServiceWatcher(loginService, systemBus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(loginLeft, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        tell(ScreenNotice::Kind::sleep, false);
        tell(ScreenNotice::Kind::lock, false);
    });
    // "auto" is the session this process belongs to, else the user's graphical one; the notices come on the
    // session's own path, which the answer names.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(loginService, loginPath, loginManagerInterface, "GetSession");
    ask << QStringLiteral("auto");
    auto* watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        finished->deleteLater();
        if (reply.isValid())
            followSession(reply.value().path());
    });
}

void ScreenLockNotices::followSession(const QString& path) {
    sessionPath_ = path;
    systemBus_.connect(loginService, path, loginSessionInterface, "Lock", this, SLOT(sessionLocked()));
    systemBus_.connect(loginService, path, loginSessionInterface, "Unlock", this, SLOT(sessionUnlocked()));
}

void ScreenLockNotices::sessionLocked() {
    tell(ScreenNotice::Kind::lock, true);
}

void ScreenLockNotices::sessionUnlocked() {
    tell(ScreenNotice::Kind::lock, false);
}

void ScreenLockNotices::screenSaverActiveChanged(bool active) {
    tell(ScreenNotice::Kind::screenSaver, active);
}

void ScreenLockNotices::prepareForSleep(bool asleep) {
    tell(ScreenNotice::Kind::sleep, asleep);
}

void ScreenLockNotices::tell(ScreenNotice::Kind kind, bool active) {
    listener_.screenNotice({kind, active});
}

} // namespace vidav
