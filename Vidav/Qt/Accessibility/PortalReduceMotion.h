// Keeps a ReduceMotionSetting in step with GNOME's "enable-animations" as the desktop settings portal reports
// it: read once at start, then followed through the portal's SettingChanged signal. Without a portal that
// answers, reduce motion stays off.
#pragma once

#include "Vidav/Accessibility/ReduceMotionSetting.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace vidav {

class PortalReduceMotion : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";
    static constexpr const char* settingsNamespace = "org.gnome.desktop.interface";
    static constexpr const char* key = "enable-animations";

    /// Reads the setting now (a blocking call with a short time-out) and subscribes to its changes.
    PortalReduceMotion(ReduceMotionSetting& setting, QDBusConnection bus = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);

    /// Whether the portal answered the first read.
    bool portalAnswered() const { return answered_; }

private Q_SLOTS:
    void settingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    void apply(const QVariant& value);

    ReduceMotionSetting& setting_;
    QDBusConnection bus_;
    bool answered_ = false;
};

} // namespace vidav
