#include "QmlSessionRows.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vidav {

QmlSessionRows::QmlSessionRows(QObject* parent) : QAbstractListModel(parent) {}

int QmlSessionRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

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

void QmlSessionRows::apply(const std::vector<const SessionRowValue*>& wanted) {
    // Most refreshes keep the same rows in the same order: then only rows whose values differ are reported.
    const bool sameRows = wanted.size() == rows_.size() &&
                          std::equal(wanted.begin(), wanted.end(), rows_.begin(),
                                     [](const SessionRowValue* want, const SessionRowValue& row) {
                                         return want->sessionId == row.sessionId;
                                     });
    if (sameRows) {
        for (std::size_t at = 0; at < rows_.size(); ++at) {
            if (rows_[at] == *wanted[at])
                continue;
            rows_[at] = *wanted[at];
            const int row = static_cast<int>(at);
            emit dataChanged(index(row), index(row));
        }
        return;
    }

    // Rows that go, in runs from the end so the earlier indices stay put.
    QSet<QString> wantedIds;
    wantedIds.reserve(static_cast<qsizetype>(wanted.size()));
    for (const SessionRowValue* row : wanted)
        wantedIds.insert(row->sessionId);
    for (int end = rowCount() - 1; end >= 0;) {
        if (wantedIds.contains(rows_[static_cast<std::size_t>(end)].sessionId)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !wantedIds.contains(rows_[static_cast<std::size_t>(first - 1)].sessionId))
            --first;
        beginRemoveRows({}, first, end);
        rows_.erase(rows_.begin() + first, rows_.begin() + end + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Then, front to back: keep, move up or insert each wanted row, and report a kept row whose values
    // differ.
    QSet<QString> present;
    present.reserve(static_cast<qsizetype>(rows_.size()));
    for (const SessionRowValue& row : rows_)
        present.insert(row.sessionId);
    for (std::size_t at = 0; at < wanted.size(); ++at) {
        const SessionRowValue& want = *wanted[at];
        const int row = static_cast<int>(at);
        if (at < rows_.size() && rows_[at].sessionId == want.sessionId) {
            if (rows_[at] != want) {
                rows_[at] = want;
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        if (present.contains(want.sessionId)) {
            std::size_t from = at + 1;
            while (rows_[from].sessionId != want.sessionId)
                ++from;
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, row);
            SessionRowValue moved = std::move(rows_[from]);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
            endMoveRows();
            if (rows_[at] != want) {
                rows_[at] = want;
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), want);
        present.insert(want.sessionId);
        endInsertRows();
    }
}

} // namespace vidav
