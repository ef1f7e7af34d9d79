#include "QmlRenamePopover.h"

namespace vidav {

QmlRenamePopover::QmlRenamePopover(AppState& state, std::string sessionId, SettingsBackend& defaults,
                                   QObject* parent)
    : QObject(parent), state_(state), sessionId_(std::move(sessionId)), defaults_(defaults) {
    observer_ = state_.addObserver([this](AppStateField field) {
        // A card that goes while its popover is open takes the popover with it.
        if (field == AppStateField::sessions && shown_ && !state_.cards().contains(sessionId_))
            hide();
    });
}

QmlRenamePopover::~QmlRenamePopover() {
    state_.removeObserver(observer_);
    hide();
}

void QmlRenamePopover::setDraft(const QString& draft) {
    if (draft == draft_)
        return;
    draft_ = draft;
    emit draftChanged();
}

void QmlRenamePopover::open() {
    const auto card = state_.cards().find(sessionId_);
    if (card == state_.cards().end())
        return;
    const auto pane = state_.sessionPaneNames().find(sessionId_);
    const auto paneName = pane == state_.sessionPaneNames().end()
                              ? std::nullopt
                              : std::optional<std::string_view>(pane->second);
    setDraft(QString::fromStdString(card->second.resolvedCardTitle(paneName).title));
    if (shown_)
        return;
    shown_ = true;
    state_.panelPopoverDidOpen(PanelPopover::rename(sessionId_));
    emit shownChanged();
}

void QmlRenamePopover::commit(const QString& text) {
    if (!shown_)
        return;
    hide();
    state_.commitRename(sessionId_, text.toStdString(), defaults_);
}

void QmlRenamePopover::cancel() {
    hide();
}

void QmlRenamePopover::hide() {
    if (!shown_)
        return;
    shown_ = false;
    state_.panelPopoverDidClose(PanelPopover::rename(sessionId_));
    emit shownChanged();
}

} // namespace vidav
