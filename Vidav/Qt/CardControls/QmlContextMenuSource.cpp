#include "Vidav/Qt/CardControls/QmlContextMenuSource.h"

#include <QUrl>
#include <QVariantMap>

namespace vidav {

QmlContextMenuSource::QmlContextMenuSource(Factory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

QmlContextMenuSource::~QmlContextMenuSource() {
    menuShown(false);
}

void QmlContextMenuSource::menuShown(bool shown) {
    if (shown_ == shown)
        return;
    shown_ = shown;
    if (shownHandler_)
        shownHandler_(shown);
}

QmlContextMenuSource* QmlContextMenuSource::forCard(std::function<SessionCardMenuModel()> model,
                                                    SessionCardMenuCallbacks callbacks, CreatureCast& cast,
                                                    const L10n& l10n, SessionCardMenuBuilder::Clock now,
                                                    QObject* parent) {
    return new QmlContextMenuSource(
        [model = std::move(model), callbacks = std::move(callbacks), &cast, &l10n, now = std::move(now)] {
            return SessionCardMenuBuilder::build(model(), callbacks, cast, l10n, now);
        },
        parent);
}

QmlContextMenuSource*
QmlContextMenuSource::forGroupHeader(std::function<GroupHeaderMenuModel()> model, const L10n& l10n,
                                     std::function<void(const std::vector<std::string>&)> onArchiveGroup,
                                     std::function<void()> onToggleCollapsed,
                                     std::function<void()> onTogglePin, QObject* parent) {
    auto* source = new QmlContextMenuSource(
        [model, &l10n, onArchiveGroup = std::move(onArchiveGroup),
         onToggleCollapsed = std::move(onToggleCollapsed), onTogglePin = std::move(onTogglePin)] {
            return GroupHeaderMenuBuilder::build(model(), l10n, onArchiveGroup, onToggleCollapsed,
                                                 onTogglePin);
        },
        parent);
    source->setActiveWhen([model] { return GroupHeaderMenuBuilder::hasMenu(model()); });
    return source;
}

void QmlContextMenuSource::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    Q_EMIT activeChanged();
}

void QmlContextMenuSource::setActiveWhen(std::function<bool()> isActive) {
    isActive_ = std::move(isActive);
    refreshActive();
}

void QmlContextMenuSource::refreshActive() {
    if (isActive_)
        setActive(isActive_());
}

QVariantList QmlContextMenuSource::build() {
    commands_.clear();
    return factory_ ? describe(factory_()) : QVariantList{};
}

QVariantList QmlContextMenuSource::describe(const MenuEntries& entries) {
    QVariantList list;
    for (const MenuEntry& entry : entries) {
        QVariantMap item;
        item["title"] = QString::fromStdString(entry.title);
        item["checked"] = entry.checked;
        item["icon"] =
            entry.thumbnail.empty()
                ? QString()
                : QStringLiteral("image://mascot-thumb/") +
                      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(entry.thumbnail)));
        switch (entry.kind) {
        case MenuEntry::Kind::command:
            item["kind"] = "command";
            item["index"] = static_cast<int>(commands_.size());
            commands_.push_back(entry.run);
            break;
        case MenuEntry::Kind::separator:
            item["kind"] = "separator";
            break;
        case MenuEntry::Kind::submenu:
            item["kind"] = "submenu";
            item["children"] = describe(entry.children);
            break;
        }
        list.push_back(item);
    }
    return list;
}

void QmlContextMenuSource::choose(int index) {
    if (index < 0 || static_cast<size_t>(index) >= commands_.size())
        return;
    // A command may rebuild the menu's owner; run a copy so the list can change beneath it.
    const auto command = commands_[static_cast<size_t>(index)];
    if (command)
        command();
}

} // namespace vidav
