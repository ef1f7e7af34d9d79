#include "Vidav/Qt/Visibility/ScreenLockNotices.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vidav {

ScreenLockNotices::ScreenLockNotices(std::function<void(bool)> notice, QDBusConnection systemBus,
                                     QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), notice_(std::move(notice)), systemBus_(std::move(systemBus)),
      sessionBus_(std::move(sessionBus)) {}

void ScreenLockNotices::start() {
    if (std::exchange(started_, true))
        return;
    // The screen saver announces itself on one path or another by desktop: any path of its own name counts.
    if (sessionBus_.isConnected())
        sessionBus_.connect(screenSaverService, QString(), screenSaverInterface, "ActiveChanged", this,
                            SLOT(screenSaverActiveChanged(bool)));
    if (!systemBus_.isConnected())
        return;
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
    notice_(true);
}

void ScreenLockNotices::sessionUnlocked() {
    notice_(false);
}

void ScreenLockNotices::screenSaverActiveChanged(bool active) {
    notice_(active);
}

} // namespace vidav
