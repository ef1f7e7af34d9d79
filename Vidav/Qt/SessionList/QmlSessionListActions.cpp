#include "Vidav/Qt/SessionList/QmlSessionListActions.h"

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/Qt/CardControls/QmlContextMenuSource.h"
#include "Vidav/Qt/SessionList/GroupHeadAccessible.h"
#include "Vidav/Qt/SessionList/QmlListDrag.h"

#include <QQmlEngine>

#include <algorithm>
#include <set>

namespace vidav {

QmlSessionListActions::QmlSessionListActions(SessionListController& list, MainQueue& queue, const L10n& l10n,
                                             QmlListDrag* drag, QObject* parent)
    : QObject(parent), list_(list), l10n_(l10n), drag_(drag),
      expandLink_(queue, [this] { list_.openFullList(); }) {
    GroupHeadAccessible::install();
}

QmlSessionListActions::~QmlSessionListActions() = default;

void QmlSessionListActions::toggleCollapsed(const QString& label) {
    list_.toggleCollapsed(label.toStdString());
}

void QmlSessionListActions::toggleExpanded(const QString& label) {
    list_.toggleExpanded(label.toStdString());
}

void QmlSessionListActions::archiveGroup(const QString& label) {
    if (const auto model = list_.headerMenuModel(label.toStdString()); model && !model->archivableIds.empty())
        list_.archiveGroup(model->archivableIds);
}

void QmlSessionListActions::togglePin(const QString& label) {
    list_.togglePin(label.toStdString());
}

void QmlSessionListActions::perform(const QString& label, const QString& action) {
    if (action == QLatin1String("fold_expand") || action == QLatin1String("fold_collapse"))
        toggleCollapsed(label);
    else if (action == QLatin1String("archive_group_menu"))
        archiveGroup(label);
    else if (action == QLatin1String("menu_pin") || action == QLatin1String("menu_unpin"))
        togglePin(label);
    else if (drag_ && action == QLatin1String("group_move_up"))
        drag_->moveGroup(label.toStdString(), -1);
    else if (drag_ && action == QLatin1String("group_move_down"))
        drag_->moveGroup(label.toStdString(), +1);
}

QObject* QmlSessionListActions::headerMenu(const QString& label) {
    const std::string key = label.toStdString();
    if (const auto found = menus_.find(key); found != menus_.end())
        return found->second;
    auto* source = QmlContextMenuSource::forGroupHeader(
        [this, key] {
            return list_.headerMenuModel(key).value_or(
                GroupHeaderMenuModel{key, GroupHeaderMenuModel::Kind::needsYou, false, false, {}});
        },
        l10n_, [this](const std::vector<std::string>& ids) { list_.archiveGroup(ids); },
        [this, key] { list_.toggleCollapsed(key); }, [this, key] { list_.togglePin(key); }, this);
    // The menu is a window of its own: while it shows, the pointer on it must not close the panel under it.
    source->setShownHandler([&arrangement = list_.arrangement()](bool shown) {
        if (shown)
            arrangement.panelPopoverDidOpen(PanelPopover::contextMenu());
        else
            arrangement.panelPopoverDidClose(PanelPopover::contextMenu());
    });
    QQmlEngine::setObjectOwnership(source, QQmlEngine::CppOwnership);
    menus_.emplace(key, source);
    return source;
}

void QmlSessionListActions::expandHover(bool inside) {
    if (inside != expandLink_.hovering())
        expandLink_.hoverChanged(inside);
}

void QmlSessionListActions::expandClick() {
    expandLink_.click();
}

void QmlSessionListActions::rowsChanged() {
    std::set<std::string> drawn;
    for (const ListRow& row : list_.frame().rows)
        if (row.kind == ListRowKind::head)
            drawn.insert(row.label);
    for (auto it = menus_.begin(); it != menus_.end();) {
        if (!drawn.contains(it->first)) {
            // A delegate may still hold it for a moment: let it go at the next turn.
            it->second->deleteLater();
            it = menus_.erase(it);
        } else {
            it->second->refreshActive();
            ++it;
        }
    }
}

void QmlSessionListActions::toggleLimitFilter() {
    list_.toggleLimitFilter();
}

void QmlSessionListActions::dismissLimitNotice() {
    list_.dismissLimitNotice();
}

void QmlSessionListActions::answerUsageOffer(bool turnOn) {
    list_.answerUsageOffer(turnOn);
}

void QmlSessionListActions::undoArchive() {
    list_.undoArchive();
}

} // namespace vidav
