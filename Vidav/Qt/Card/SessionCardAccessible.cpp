#include "SessionCardAccessible.h"

#include "QmlSessionCard.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

namespace vidav {

namespace {

QAccessibleInterface* sessionCardFactory(const QString& className, QObject* object) {
    (void)className;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || item->objectName() != QLatin1String("sessionCard"))
        return nullptr;
    return new SessionCardAccessible(item);
}

/// The interfaces of the items under `item`, depth first; an item without one (a plain layout item) gives
/// its children's in its place, as Qt Quick does.
void collectCardChildren(QQuickItem* item, QList<QAccessibleInterface*>& into) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(child))
            into.append(found);
        else
            collectCardChildren(child, into);
    }
}

} // namespace

SessionCardAccessible::SessionCardAccessible(QQuickItem* item) : QAccessibleObject(item) {}

void SessionCardAccessible::install() {
    QAccessible::installFactory(sessionCardFactory);
}

QQuickItem* SessionCardAccessible::item() const {
    return static_cast<QQuickItem*>(object());
}

QmlSessionCard* SessionCardAccessible::card() const {
    return item() ? qobject_cast<QmlSessionCard*>(item()->property("model").value<QObject*>()) : nullptr;
}

bool SessionCardAccessible::isValid() const {
    return QAccessibleObject::isValid() && item() != nullptr;
}

QWindow* SessionCardAccessible::window() const {
    return item() ? item()->window() : nullptr;
}

QAccessibleInterface* SessionCardAccessible::parent() const {
    if (!item())
        return nullptr;
    for (QQuickItem* above = item()->parentItem(); above != nullptr; above = above->parentItem()) {
        if (above == item()->window()->contentItem())
            break;
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(above))
            return found;
    }
    return QAccessible::queryAccessibleInterface(item()->window());
}

QList<QAccessibleInterface*> SessionCardAccessible::children() const {
    QList<QAccessibleInterface*> found;
    if (item())
        collectCardChildren(item(), found);
    return found;
}

QAccessibleInterface* SessionCardAccessible::child(int index) const {
    const auto all = children();
    return index >= 0 && index < all.size() ? all.at(index) : nullptr;
}

int SessionCardAccessible::childCount() const {
    return static_cast<int>(children().size());
}

int SessionCardAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return static_cast<int>(children().indexOf(const_cast<QAccessibleInterface*>(child)));
}

QAccessibleInterface* SessionCardAccessible::childAt(int x, int y) const {
    for (QAccessibleInterface* child : children())
        if (child->rect().contains(x, y))
            return child;
    return nullptr;
}

QString SessionCardAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !card())
        return {};
    const QVariantMap identity = card()->card().value("identity").toMap();
    return identity.value("askRowForm").toBool() ? identity.value("slugSpoken").toString()
                                                 : identity.value("titleSpoken").toString();
}

QAccessible::Role SessionCardAccessible::role() const {
    return card() && card()->card().value("buttonTrait").toBool() ? QAccessible::Button : QAccessible::Pane;
}

QAccessible::State SessionCardAccessible::state() const {
    QAccessible::State state;
    state.invisible = !item() || !item()->isVisible();
    return state;
}

QRect SessionCardAccessible::rect() const {
    if (!item() || !item()->window())
        return {};
    const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
    return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

void* SessionCardAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
}

QVariantList SessionCardAccessible::listActions() const {
    QVariant actions;
    if (!item() || !QMetaObject::invokeMethod(item(), "listActions", Q_RETURN_ARG(QVariant, actions)))
        return {};
    return actions.toList();
}

QStringList SessionCardAccessible::actionNames() const {
    QStringList names;
    if (card())
        for (const QVariant& action : card()->accessibilityActions())
            names.append(action.toMap().value("label").toString());
    // The list's own moves of the card follow the card's actions.
    for (const QVariant& action : listActions())
        names.append(action.toMap().value("label").toString());
    return names;
}

void SessionCardAccessible::doAction(const QString& actionName) {
    if (!card())
        return;
    for (const QVariant& action : card()->accessibilityActions()) {
        const QVariantMap entry = action.toMap();
        if (entry.value("label").toString() == actionName) {
            card()->performAccessibilityAction(entry.value("name").toString());
            return;
        }
    }
    for (const QVariant& action : listActions()) {
        const QVariantMap entry = action.toMap();
        if (entry.value("label").toString() == actionName) {
            QMetaObject::invokeMethod(item(), "performListAction", Q_ARG(QVariant, entry.value("name")));
            return;
        }
    }
}

QStringList SessionCardAccessible::keyBindingsForAction(const QString& actionName) const {
    (void)actionName;
    return {};
}

} // namespace vidav
