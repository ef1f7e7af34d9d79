#include "Vidav/Qt/Accessibility/PortalReduceMotion.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace vidav {

namespace {

constexpr int readTimeoutMs = 1000;

/// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapped(QVariant value) {
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        } else
            break;
    }
    return value;
}

} // namespace

PortalReduceMotion::PortalReduceMotion(ReduceMotionSetting& setting, QDBusConnection bus, QObject* parent)
    : QObject(parent), setting_(setting), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // The slot's argument type must be known before the connection parses the slot, which the first
    // connection of a process may do before Qt registers its D-Bus types itself.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(service, path, interface, "SettingChanged", this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, "Read");
    read << QString(settingsNamespace) << QString(key);
    const QDBusMessage reply = bus_.call(read, QDBus::Block, readTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    answered_ = true;
    apply(reply.arguments().constFirst());
}

void PortalReduceMotion::settingChanged(const QString& changedNamespace, const QString& changedKey,
                                        const QDBusVariant& value) {
    if (changedNamespace == settingsNamespace && changedKey == key)
        apply(value.variant());
}

void PortalReduceMotion::apply(const QVariant& value) {
    const QVariant inner = unwrapped(value);
    // Only a Boolean counts; anything else leaves the setting as it was.
    if (inner.typeId() != QMetaType::Bool)
        return;
    setting_.setReduceMotion(!inner.toBool());
}

} // namespace vidav
