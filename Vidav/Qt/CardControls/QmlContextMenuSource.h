// What a context menu host shows: a factory that builds the menu afresh at each click, from the owner's
// latest model, as a tree QML can walk; the host hands back the index of the chosen command.
#pragma once

#include "Vidav/CardControls/GroupHeaderMenu.h"
#include "Vidav/CardControls/MenuEntry.h"
#include "Vidav/CardControls/SessionCardMenu.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace vidav {

class CreatureCast;
class L10n;

class QmlContextMenuSource final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContextMenuSource)
    QML_UNCREATABLE("The card or the header owns its menu")
    /// False: the host catches nothing, so every click reaches what lies beneath.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    using Factory = std::function<MenuEntries()>;
    explicit QmlContextMenuSource(Factory factory, QObject* parent = nullptr);

    /// A card's menu from the model `model` gives at the click.
    static QmlContextMenuSource* forCard(std::function<SessionCardMenuModel()> model,
                                         SessionCardMenuCallbacks callbacks, CreatureCast& cast,
                                         const L10n& l10n, SessionCardMenuBuilder::Clock now,
                                         QObject* parent = nullptr);
    /// A group header's menu; active only while the header's model carries one (see `refreshActive`).
    static QmlContextMenuSource*
    forGroupHeader(std::function<GroupHeaderMenuModel()> model, const L10n& l10n,
                   std::function<void(const std::vector<std::string>&)> onArchiveGroup,
                   std::function<void()> onToggleCollapsed, std::function<void()> onTogglePin,
                   QObject* parent = nullptr);

    bool active() const { return active_; }
    void setActive(bool active);
    /// Asks `isActive` again, when given one; the owner calls this when the model changes.
    void setActiveWhen(std::function<bool()> isActive);
    void refreshActive();

    /// Builds the menu now: a list of {kind: "command"|"separator"|"submenu", title, checked, index,
    /// children, icon}; `index` names the command for `choose`, `icon` is the picture's URL or "". Forgets
    /// the commands of the menu built before.
    Q_INVOKABLE QVariantList build();
    /// Runs the command `index` of the latest build; nothing for an index it does not have.
    Q_INVOKABLE void choose(int index);
    /// The host tells when its menu shows and hides; the owner hears it through `setShownHandler`.
    Q_INVOKABLE void menuShown(bool shown);
    /// `handler(true)` when the menu shows, `handler(false)` when it hides, also when this source goes while
    /// its menu is open.
    void setShownHandler(std::function<void(bool)> handler) { shownHandler_ = std::move(handler); }
    ~QmlContextMenuSource() override;

Q_SIGNALS:
    void activeChanged();

private:
    QVariantList describe(const MenuEntries& entries);

    Factory factory_;
    bool active_ = true;
    std::function<bool()> isActive_;
    std::vector<std::function<void()>> commands_;
    std::function<void(bool)> shownHandler_;
    bool shown_ = false;
};

} // namespace vidav
