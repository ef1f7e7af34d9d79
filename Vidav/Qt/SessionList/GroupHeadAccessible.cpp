#include "Vidav/Qt/SessionList/GroupHeadAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

namespace vidav {

namespace {

QAccessibleInterface* groupHeadFactory(const QString& className, QObject* object) {
    (void)className;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || (item->objectName() != QLatin1String("groupHeader") &&
                            item->objectName() != QLatin1String("collapsedStrip")))
        return nullptr;
    return new GroupHeadAccessible(item);
}

} // namespace

GroupHeadAccessible::GroupHeadAccessible(QQuickItem* item) : QAccessibleObject(item) {}

void GroupHeadAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(groupHeadFactory);
        return true;
    }();
    (void)installed;
}

QQuickItem* GroupHeadAccessible::item() const {
    return static_cast<QQuickItem*>(object());
}

bool GroupHeadAccessible::isStrip() const {
    return item() && item()->objectName() == QLatin1String("collapsedStrip");
}

bool GroupHeadAccessible::isValid() const {
    return QAccessibleObject::isValid() && item() != nullptr;
}

QWindow* GroupHeadAccessible::window() const {
    return item() ? item()->window() : nullptr;
}

QAccessibleInterface* GroupHeadAccessible::parent() const {
    if (!item() || !item()->window())
        return nullptr;
    for (QQuickItem* above = item()->parentItem(); above != nullptr; above = above->parentItem()) {
        if (above == item()->window()->contentItem())
            break;
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(above))
            return found;
    }
    return QAccessible::queryAccessibleInterface(item()->window());
}

QString GroupHeadAccessible::text(QAccessible::Text t) const {
    if (!item())
        return {};
    if (t == QAccessible::Name)
        return item()->property("spokenName").toString();
    // AT-SPI carries no text value for a button or a heading: the value is its description there too, which
    // a screen reader reads after the name.
    if (t == QAccessible::Value || t == QAccessible::Description)
        return item()->property("spokenValue").toString();
    return {};
}

QAccessible::Role GroupHeadAccessible::role() const {
    return isStrip() ? QAccessible::Button : QAccessible::Heading;
}

QAccessible::State GroupHeadAccessible::state() const {
    QAccessible::State state;
    state.invisible = !item() || !item()->isVisible();
    return state;
}

QRect GroupHeadAccessible::rect() const {
    if (!item() || !item()->window())
        return {};
    const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
    return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

void* GroupHeadAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
}

QStringList GroupHeadAccessible::actionNames() const {
    QStringList names;
    if (!item())
        return names;
    // The strip is a button: pressing it unfolds the group.
    if (isStrip())
        names.append(pressAction());
    for (const QVariant& action : item()->property("headActions").toList())
        names.append(action.toMap().value("label").toString());
    return names;
}

void GroupHeadAccessible::doAction(const QString& actionName) {
    if (!item())
        return;
    QString name;
    if (isStrip() && actionName == pressAction())
        name = QStringLiteral("fold_expand");
    for (const QVariant& action : item()->property("headActions").toList()) {
        const QVariantMap entry = action.toMap();
        if (entry.value("label").toString() == actionName)
            name = entry.value("name").toString();
    }
    if (!name.isEmpty())
        QMetaObject::invokeMethod(item(), "performAction", Q_ARG(QVariant, name));
}

} // namespace vidav
