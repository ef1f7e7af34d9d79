// The session list's rows as a list model: one row per card with its id, icon, name and status word. The
// panel's view model hands it the rows it wants after each refresh; the model reports only what differs
// (rows inserted, removed, moved or changed), never a reset, so the list view keeps its delegates and creates
// new ones only for rows it shows.
#pragma once

#include "Vidav/Qt/Support/KeyedListModel.h"

#include <QString>

#include <vector>

namespace vidav {

struct SessionRowValue {
    QString sessionId;
    QString icon;
    QString name;
    QString status;
    bool operator==(const SessionRowValue&) const = default;
};

class QmlSessionRows final : public KeyedListModel<SessionRowValue, &SessionRowValue::sessionId> {
    Q_OBJECT

public:
    enum Role { sessionIdRole = Qt::UserRole + 1, iconRole, nameRole, statusRole };

    explicit QmlSessionRows(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace vidav
