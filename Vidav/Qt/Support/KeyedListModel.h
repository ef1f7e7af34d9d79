// A list model over rows that each carry a unique key: it is handed the rows it should hold, in order, and
// reports only what differs (rows inserted, removed, moved or changed), never a reset, so a view keeps its
// delegates and their state, and a leaving row can run its own transition.
#pragma once

#include <QAbstractListModel>

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace vidav {

/// `Key` is the row's key member, such as `&Row::id`.
template <typename Row, auto Key> class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    const std::vector<Row>& rows() const { return rows_; }

    /// Makes the rows `wanted`, in that order. Keys are unique.
    void apply(const std::vector<const Row*>& wanted) {
        // Most refreshes keep the same rows in the same order: then only rows whose values differ are
        // reported.
        const bool sameRows =
            wanted.size() == rows_.size() &&
            std::equal(wanted.begin(), wanted.end(), rows_.begin(),
                       [](const Row* want, const Row& row) { return want->*Key == row.*Key; });
        if (sameRows) {
            for (std::size_t at = 0; at < rows_.size(); ++at)
                replaceIfDifferent(at, *wanted[at]);
            return;
        }

        // Rows that go, in runs from the end so the earlier indices stay put.
        std::set<KeyType> wantedKeys;
        for (const Row* row : wanted)
            wantedKeys.insert(row->*Key);
        for (int end = rowCount() - 1; end >= 0;) {
            if (wantedKeys.contains(rows_[static_cast<std::size_t>(end)].*Key)) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !wantedKeys.contains(rows_[static_cast<std::size_t>(first - 1)].*Key))
                --first;
            this->beginRemoveRows({}, first, end);
            rows_.erase(rows_.begin() + first, rows_.begin() + end + 1);
            this->endRemoveRows();
            end = first - 1;
        }

        // Then, front to back: keep, move up or insert each wanted row, and report a kept row whose values
        // differ.
        std::set<KeyType> present;
        for (const Row& row : rows_)
            present.insert(row.*Key);
        for (std::size_t at = 0; at < wanted.size(); ++at) {
            const Row& want = *wanted[at];
            const int row = static_cast<int>(at);
            if (at < rows_.size() && rows_[at].*Key == want.*Key) {
                replaceIfDifferent(at, want);
                continue;
            }
            if (present.contains(want.*Key)) {
                std::size_t from = at + 1;
                while (!(rows_[from].*Key == want.*Key))
                    ++from;
                this->beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, row);
                Row moved = std::move(rows_[from]);
                rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
                rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
                this->endMoveRows();
                replaceIfDifferent(at, want);
                continue;
            }
            this->beginInsertRows({}, row, row);
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), want);
            present.insert(want.*Key);
            this->endInsertRows();
        }
    }

protected:
    std::vector<Row> rows_;

private:
    using KeyType = std::remove_cvref_t<decltype(std::declval<const Row&>().*Key)>;

    void replaceIfDifferent(std::size_t at, const Row& want) {
        if (rows_[at] == want)
            return;
        rows_[at] = want;
        const int row = static_cast<int>(at);
        Q_EMIT this->dataChanged(this->index(row), this->index(row));
    }
};

} // namespace vidav
