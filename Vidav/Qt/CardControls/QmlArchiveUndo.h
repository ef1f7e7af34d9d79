// The archive-undo notice's model for QML: whether an offer stands now, and its Undo.
#pragma once

#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlArchiveUndo final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ArchiveUndoModel)
    QML_UNCREATABLE("The session list owns the undo offer")
    Q_PROPERTY(bool offered READ offered NOTIFY offeredChanged)

public:
    explicit QmlArchiveUndo(PanelCardReads& reads, PanelCardActions& actions, QObject* parent = nullptr);
    ~QmlArchiveUndo() override;

    bool offered() const { return actions_.archiveUndoOffer().has_value(); }
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void offeredChanged();

private:
    PanelCardReads& reads_;
    PanelCardActions& actions_;
    PanelCardReads::ObserverId observer_ = 0;
    bool shown_ = false;
};

/// Installs the announcement the application makes when an archive can be undone: an alert event for
/// assistive technologies (Qt has no announcement request).
void installArchiveUndoAlert();

} // namespace vidav
