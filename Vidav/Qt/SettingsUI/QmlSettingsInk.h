// The settings pages' shared colours for QML (singleton SettingsInk): the caption ink, the window's
// grounds, the links and the status marks.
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
    Q_PROPERTY(QColor link READ link CONSTANT)
    Q_PROPERTY(QColor errorMark READ errorMark CONSTANT)
    Q_PROPERTY(QColor successMark READ successMark CONSTANT)

public:
    using QObject::QObject;
    QColor caption() const;
    QColor windowBackground() const;
    QColor sidebarBackground() const;
    QColor sidebarSelection() const;
    QColor link() const;
    QColor errorMark() const;
    QColor successMark() const;
};

} // namespace vidav
