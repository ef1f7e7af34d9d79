#include "QmlArchiveUndo.h"

#include "Vidav/Card/ArchiveUndoVoice.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QGuiApplication>
#include <QWindow>

namespace vidav {

QmlArchiveUndo::QmlArchiveUndo(PanelCardReads& reads, PanelCardActions& actions, QObject* parent)
    : QObject(parent), reads_(reads), actions_(actions), shown_(offered()) {
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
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
    reads_.removeChangeObserver(observer_);
}

void QmlArchiveUndo::undo() {
    actions_.undoLastArchive();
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
