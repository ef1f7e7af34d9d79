#include "QmlArchiveUndo.h"

#include "Vidav/Card/ArchiveUndoVoice.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QGuiApplication>
#include <QWindow>

namespace vidav {

QmlArchiveUndo::QmlArchiveUndo(PanelState& state, QObject* parent)
    : QObject(parent), state_(state), shown_(offered()) {
    observer_ = state_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (!changes.changedCards() && !changes.has(AppStateField::archiveUndoCandidate))
            return;
        const bool now = offered();
        if (now == shown_)
            return;
        shown_ = now;
        Q_EMIT offeredChanged();
    });
}

QmlArchiveUndo::~QmlArchiveUndo() {
    state_.removeChangeObserver(observer_);
}

void QmlArchiveUndo::undo() {
    state_.undoLastArchive();
}

void installArchiveUndoAlert() {
    ArchiveUndoVoice::setPoster([](const std::string&) {
        if (!QAccessible::isActive())
            return;
        // The alert names the window that has the focus; its reader speaks what the window announces.
        QObject* target = QGuiApplication::focusWindow();
        if (target == nullptr)
            target = qApp;
        QAccessibleEvent alert(target, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    });
}

} // namespace vidav
