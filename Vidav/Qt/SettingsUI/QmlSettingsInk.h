// The settings pages' shared colours for QML (singleton SettingsInk): the caption ink and the window's
// grounds.
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlSettingsInk final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsInk)
    QML_SINGLETON
    Q_PROPERTY(QColor caption READ caption CONSTANT)
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground CONSTANT)
    Q_PROPERTY(QColor sidebarSelection READ sidebarSelection CONSTANT)

public:
    using QObject::QObject;
    QColor caption() const;
    QColor windowBackground() const;
    QColor sidebarBackground() const;
    QColor sidebarSelection() const;
};

} // namespace vidav
