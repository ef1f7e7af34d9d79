// A session card to assistive technologies: one element whose children are the card's own, with a button's
// role while it can jump, and the card's actions (jump, archive, priority, pin, those offered now, in that
// order) as named actions. Qt 6.4's QML cannot name actions of its own, so the card item is answered by this
// interface through a factory; everything inside the card keeps Qt Quick's own interfaces.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QPointer>
#include <QVariantList>

class QQuickItem;

namespace vidav {

class QmlSessionCard;

class SessionCardAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit SessionCardAccessible(QQuickItem* item);

    /// Installs the factory once; every "sessionCard" item with a card model is answered by this interface.
    static void install();

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QQuickItem* item() const;
    QmlSessionCard* card() const;
    QList<QAccessibleInterface*> children() const;
    /// The moves the list offers for the card now ({name, label} each); none outside a list.
    QVariantList listActions() const;
};

} // namespace vidav
