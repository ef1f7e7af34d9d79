// A group's header line and its folded strip to assistive technologies: one element, a heading or a button,
// with the group's spoken name, the strip's count by status as its value, and the group's actions (fold,
// archive group, pin) as named actions. Qt's QML cannot name actions of its own, so these items are answered
// by this interface through a factory. The item carries `spokenName`, `spokenValue`, `headActions` (a list of
// {name, label}) and a `performAction(name)` function.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleObject>

class QQuickItem;

namespace vidav {

class GroupHeadAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit GroupHeadAccessible(QQuickItem* item);

    /// Installs the factory once; every "groupHeader" and "collapsedStrip" item is answered by it.
    static void install();

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QQuickItem* item() const;
    bool isStrip() const;
};

} // namespace vidav
