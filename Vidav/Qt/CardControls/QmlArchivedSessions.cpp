#include "QmlArchivedSessions.h"

#include "Vidav/CardControls/ArchiveActions.h"
#include "Vidav/CardControls/CardControlLooks.h"
#include "Vidav/L10n/L10n.h"

#include <algorithm>

namespace vidav {

QmlArchivedSessions::QmlArchivedSessions(AppState& state, VidavClock clock, QObject* parent)
    : QAbstractListModel(parent), state_(state), clock_(std::move(clock)), rows_(state_.archivedRows()) {
    observer_ = state_.addObserver([this](AppStateField field) {
        if (field == AppStateField::sessions || field == AppStateField::sessionPaneNames)
            refresh();
    });
}

QmlArchivedSessions::~QmlArchivedSessions() {
    state_.removeObserver(observer_);
}

int QmlArchivedSessions::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant QmlArchivedSessions::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const ArchivedRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case SessionIdRole:
        return QString::fromStdString(row.id);
    case TitleRole:
        return QString::fromStdString(row.title);
    case AgoRole:
        return QString::fromStdString(CardControlLooks::agoLine(row, clock_(), L10n::shared()).value_or(""));
    default:
        return {};
    }
}

QHash<int, QByteArray> QmlArchivedSessions::roleNames() const {
    return {{SessionIdRole, "sessionId"}, {TitleRole, "title"}, {AgoRole, "ago"}};
}

void QmlArchivedSessions::restore(const QString& sessionId) {
    setRemovalFades(false);
    bool last = false;
    ArchiveActions::restoreRow(state_, sessionId.toStdString(), [&] { last = true; });
    refresh();
    if (last)
        emit lastRowLeft();
}

void QmlArchivedSessions::remove(const QString& sessionId, bool reduceMotion) {
    setRemovalFades(!reduceMotion);
    bool last = false;
    ArchiveActions::removeRow(state_, sessionId.toStdString(), [&] { last = true; });
    refresh();
    if (last)
        emit lastRowLeft();
}

void QmlArchivedSessions::setRemovalFades(bool fades) {
    if (removalFades_ == fades)
        return;
    removalFades_ = fades;
    emit removalFadesChanged();
}

void QmlArchivedSessions::refresh() {
    const std::vector<ArchivedRow> next = state_.archivedRows();
    const int before = count();
    const auto inNext = [&](const ArchivedRow& row) {
        return std::any_of(next.begin(), next.end(), [&](const ArchivedRow& other) { return other.id == row.id; });
    };
    // Rows that left, from the end so the indexes stay true.
    for (int index = count() - 1; index >= 0; --index) {
        if (inNext(rows_[static_cast<std::size_t>(index)]))
            continue;
        beginRemoveRows({}, index, index);
        rows_.erase(rows_.begin() + index);
        endRemoveRows();
    }
    // Then walk the new order: a row out of place leaves and comes back at its seat; a new row comes in.
    for (std::size_t index = 0; index < next.size(); ++index) {
        const int seat = static_cast<int>(index);
        if (index < rows_.size() && rows_[index].id == next[index].id) {
            if (rows_[index] != next[index]) {
                rows_[index] = next[index];
                emit dataChanged(this->index(seat), this->index(seat));
            }
            continue;
        }
        const auto found = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(index), rows_.end(),
                                        [&](const ArchivedRow& row) { return row.id == next[index].id; });
        if (found != rows_.end()) {
            const int from = static_cast<int>(found - rows_.begin());
            beginMoveRows({}, from, from, {}, seat);
            ArchivedRow moved = std::move(*found);
            rows_.erase(found);
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
            endMoveRows();
            rows_[index] = next[index];
            emit dataChanged(this->index(seat), this->index(seat));
        } else {
            beginInsertRows({}, seat, seat);
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), next[index]);
            endInsertRows();
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace vidav
