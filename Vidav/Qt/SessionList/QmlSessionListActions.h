// What the list's rows do when used: a head folds, archives and pins its group and opens its menu; the
// collapse row shows or hides its withheld cards; the expand link opens the whole list, by a click or by
// resting on it. Hands each to the list's controller by the group's label.
#pragma once

#include "Vidav/SessionList/SessionListController.h"
#include "Vidav/SessionList/SessionsExpandLink.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <string>

namespace vidav {

class L10n;
class QmlListDrag;
class QmlContextMenuSource;

class QmlSessionListActions final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SessionListActions)
    QML_UNCREATABLE("The panel view owns the list's actions")

public:
    /// `drag` moves groups for the heads' accessibility actions; none offers no moves.
    QmlSessionListActions(SessionListController& list, MainQueue& queue, const L10n& l10n,
                          QmlListDrag* drag = nullptr, QObject* parent = nullptr);
    ~QmlSessionListActions() override;

    Q_INVOKABLE void toggleCollapsed(const QString& label);
    Q_INVOKABLE void toggleExpanded(const QString& label);
    /// Archives what the group's menu would archive now.
    Q_INVOKABLE void archiveGroup(const QString& label);
    Q_INVOKABLE void togglePin(const QString& label);
    /// A head's named action, by its text key ("fold_expand", "archive_group_menu", "menu_pin",
    /// "group_move_up" …).
    Q_INVOKABLE void perform(const QString& label, const QString& action);
    /// The right-click menu of the group `label`, kept while the group is drawn.
    Q_INVOKABLE QObject* headerMenu(const QString& label);
    Q_INVOKABLE void expandHover(bool inside);
    Q_INVOKABLE void expandClick();
    /// The limit notice's filter control and its cross.
    Q_INVOKABLE void toggleLimitFilter();
    Q_INVOKABLE void dismissLimitNotice();
    /// The usage-bridge offer's "Turn On…" (`turnOn`) or its cross.
    Q_INVOKABLE void answerUsageOffer(bool turnOn);
    /// The archive undo strip's Undo.
    Q_INVOKABLE void undoArchive();

    /// The rows changed: menus of groups no longer drawn go, the others ask again whether they carry one.
    void rowsChanged();

private:
    SessionListController& list_;
    const L10n& l10n_;
    QmlListDrag* drag_;
    SessionsExpandLink expandLink_;
    std::map<std::string, QmlContextMenuSource*> menus_;
};

} // namespace vidav
