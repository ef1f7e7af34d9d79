#include "QmlArchivedSessions.h"

#include "Vidav/CardControls/ArchiveActions.h"
#include "Vidav/CardControls/CardControlLooks.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

QmlArchivedSessions::QmlArchivedSessions(PanelCardReads& reads, PanelCardActions& actions, VidavClock clock,
                                         QObject* parent)
    : KeyedListModel(parent), reads_(reads), actions_(actions), clock_(std::move(clock)) {
    rows_ = actions_.archivedRows();
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (changes.changedCards() || changes.has(AppStateField::sessionPaneNames))
            refresh();
    });
}

QmlArchivedSessions::~QmlArchivedSessions() {
    reads_.removeChangeObserver(observer_);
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
    ArchiveActions::restoreRow(actions_, sessionId.toStdString(), [&] { last = true; });
    refresh();
    if (last)
        Q_EMIT lastRowLeft();
}

void QmlArchivedSessions::remove(const QString& sessionId, bool reduceMotion) {
    setRemovalFades(!reduceMotion);
    bool last = false;
    ArchiveActions::removeRow(actions_, sessionId.toStdString(), [&] { last = true; });
    refresh();
    if (last)
        Q_EMIT lastRowLeft();
}

void QmlArchivedSessions::setRemovalFades(bool fades) {
    if (removalFades_ == fades)
        return;
    removalFades_ = fades;
    Q_EMIT removalFadesChanged();
}

void QmlArchivedSessions::refresh() {
    const std::vector<ArchivedRow> next = actions_.archivedRows();
    std::vector<const ArchivedRow*> wanted;
    wanted.reserve(next.size());
    for (const ArchivedRow& row : next)
        wanted.push_back(&row);
    const int before = count();
    apply(wanted);
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace vidav
