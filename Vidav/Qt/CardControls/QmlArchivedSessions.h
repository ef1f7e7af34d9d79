// The archived-sessions popover's rows for QML: a list model that applies removals and insertions (never a
// reset), so a removed row can fade while the others stay, and the rows' Restore and Remove.
#pragma once

#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Qt/Support/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlArchivedSessions final : public KeyedListModel<ArchivedRow, &ArchivedRow::id> {
    Q_OBJECT
    QML_NAMED_ELEMENT(ArchivedSessionsModel)
    QML_UNCREATABLE("The session list owns the archived list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// Whether the row leaving now fades: a Remove without reduced motion does, a Restore never.
    Q_PROPERTY(bool removalFades READ removalFades NOTIFY removalFadesChanged)

public:
    enum Role { SessionIdRole = Qt::UserRole + 1, TitleRole, AgoRole };

    QmlArchivedSessions(PanelCardReads& reads, PanelCardActions& actions, VidavClock clock,
                        QObject* parent = nullptr);
    ~QmlArchivedSessions() override;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    bool removalFades() const { return removalFades_; }

    Q_INVOKABLE void restore(const QString& sessionId);
    Q_INVOKABLE void remove(const QString& sessionId, bool reduceMotion);

Q_SIGNALS:
    void countChanged();
    void removalFadesChanged();
    /// A Restore or Remove left no row: the host closes the popover.
    void lastRowLeft();

private:
    void refresh();
    void setRemovalFades(bool fades);

    PanelCardReads& reads_;
    PanelCardActions& actions_;
    VidavClock clock_;
    bool removalFades_ = false;
    PanelCardReads::ObserverId observer_ = 0;
};

} // namespace vidav
