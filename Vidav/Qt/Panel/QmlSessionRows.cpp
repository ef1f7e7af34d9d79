#include "QmlSessionRows.h"

#include <QHash>

namespace vidav {

QmlSessionRows::QmlSessionRows(QObject* parent) : KeyedListModel(parent) {}

QVariant QmlSessionRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const SessionRowValue& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case sessionIdRole:
        return row.sessionId;
    case iconRole:
        return row.icon;
    case nameRole:
    case Qt::DisplayRole:
        return row.name;
    case statusRole:
        return row.status;
    default:
        return {};
    }
}

QHash<int, QByteArray> QmlSessionRows::roleNames() const {
    return {{sessionIdRole, "sessionId"}, {iconRole, "icon"}, {nameRole, "name"}, {statusRole, "status"}};
}

} // namespace vidav
