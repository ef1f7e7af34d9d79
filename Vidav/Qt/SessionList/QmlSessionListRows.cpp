#include "Vidav/Qt/SessionList/QmlSessionListRows.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Support/QtText.h"

#include <QHash>

namespace vidav {

namespace {

QString kindName(ListRowKind kind) {
    switch (kind) {
    case ListRowKind::head:
        return QStringLiteral("head");
    case ListRowKind::card:
        return QStringLiteral("card");
    case ListRowKind::collapse:
        return QStringLiteral("collapse");
    case ListRowKind::residue:
        return QStringLiteral("residue");
    case ListRowKind::notice:
        return QStringLiteral("notice");
    case ListRowKind::expand:
        break;
    }
    return QStringLiteral("expand");
}

QString sectionKindName(SectionKind kind) {
    switch (kind) {
    case SectionKind::needsYou:
        return QStringLiteral("needsYou");
    case SectionKind::workspace:
        return QStringLiteral("workspace");
    case SectionKind::trailing:
        return QStringLiteral("trailing");
    case SectionKind::bare:
        break;
    }
    return QStringLiteral("bare");
}

} // namespace

SessionListRowValue SessionListRowValue::from(const ListRow& row) {
    SessionListRowValue value;
    value.key = qs(row.key);
    value.kind = kindName(row.kind);
    value.label = qs(row.label);
    value.sectionKind = sectionKindName(row.sectionKind);
    value.sessionId = qs(row.sessionId);
    value.folded = row.folded;
    value.appGroup = qs(row.appGroup.value_or(""));
    value.count = row.count;
    value.withheld = row.hiddenWorking + row.hiddenPending + row.hiddenIdle + row.hiddenDone;
    value.expanded = row.expanded;
    value.residueGroups = row.residue.groups;
    value.residueCards = row.residue.cards;
    value.nothingLeft = row.nothingLeft;
    value.title = qs(row.title);
    value.accessibleName = qs(row.accessibleName);
    value.summary = qs(row.summary);
    for (const StripDot& dot : row.dots)
        value.dots.append(
            QVariantMap{{"status", qs(dot.status)}, {"filled", dot.filled}, {"glows", dot.glows}});
    value.parked = row.parked;
    value.isUserPinned = row.isUserPinned;
    for (const std::string& id : row.archivableIds)
        value.archivableIds.append(qs(id));
    value.appMark = qs(row.appMark);
    value.appWord = qs(row.appWord);
    value.text = qs(row.text);
    value.saturation = row.look.saturation;
    value.cardOpacity = row.look.opacity;
    value.takesClicks = row.look.takesClicks;
    value.zoneLast = row.zoneLast;
    value.releasing = row.releasing;
    value.boxed = row.boxed;
    value.sentence = qs(row.sentence.value_or(""));
    value.filtering = row.filtering;
    if (row.kind == ListRowKind::head)
        for (const std::string& name : GroupHeader::accessibilityActions(
                 row.sectionKind, row.folded, !row.archivableIds.empty(), row.isUserPinned))
            value.actions.append(QVariantMap{{"name", qs(name)}, {"label", qs(L10n::shared()[name])}});
    return value;
}

QmlSessionListRows::QmlSessionListRows(QObject* parent) : KeyedListModel(parent) {}

void QmlSessionListRows::show(const std::vector<ListRow>& rows, const MoreActions& more) {
    std::vector<SessionListRowValue> values;
    values.reserve(rows.size());
    for (const ListRow& row : rows) {
        SessionListRowValue value = SessionListRowValue::from(row);
        if (more)
            for (const std::string& name : more(row))
                value.actions.append(QVariantMap{{"name", qs(name)}, {"label", qs(L10n::shared()[name])}});
        values.push_back(std::move(value));
    }
    std::vector<const SessionListRowValue*> wanted;
    wanted.reserve(values.size());
    for (const SessionListRowValue& value : values)
        wanted.push_back(&value);
    apply(wanted);
}

QVariantMap QmlSessionListRows::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= rowCount())
        return map;
    const auto names = roleNames();
    for (auto role = names.begin(); role != names.end(); ++role)
        map.insert(QString::fromUtf8(role.value()), data(index(row), role.key()));
    return map;
}

QVariant QmlSessionListRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const SessionListRowValue& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case keyRole:
        return row.key;
    case kindRole:
        return row.kind;
    case labelRole:
    case Qt::DisplayRole:
        return row.label;
    case sectionKindRole:
        return row.sectionKind;
    case sessionIdRole:
        return row.sessionId;
    case foldedRole:
        return row.folded;
    case appGroupRole:
        return row.appGroup;
    case countRole:
        return row.count;
    case withheldRole:
        return row.withheld;
    case expandedRole:
        return row.expanded;
    case residueGroupsRole:
        return row.residueGroups;
    case residueCardsRole:
        return row.residueCards;
    case nothingLeftRole:
        return row.nothingLeft;
    case titleRole:
        return row.title;
    case accessibleNameRole:
        return row.accessibleName;
    case summaryRole:
        return row.summary;
    case dotsRole:
        return row.dots;
    case parkedRole:
        return row.parked;
    case isUserPinnedRole:
        return row.isUserPinned;
    case archivableIdsRole:
        return row.archivableIds;
    case appMarkRole:
        return row.appMark;
    case appWordRole:
        return row.appWord;
    case textRole:
        return row.text;
    case actionsRole:
        return row.actions;
    case saturationRole:
        return row.saturation;
    case cardOpacityRole:
        return row.cardOpacity;
    case takesClicksRole:
        return row.takesClicks;
    case zoneLastRole:
        return row.zoneLast;
    case releasingRole:
        return row.releasing;
    case boxedRole:
        return row.boxed;
    case sentenceRole:
        return row.sentence;
    case filteringRole:
        return row.filtering;
    default:
        return {};
    }
}

QHash<int, QByteArray> QmlSessionListRows::roleNames() const {
    return {{keyRole, "key"},
            {kindRole, "kind"},
            {labelRole, "label"},
            {sectionKindRole, "sectionKind"},
            {sessionIdRole, "sessionId"},
            {foldedRole, "folded"},
            {appGroupRole, "appGroup"},
            {countRole, "count"},
            {withheldRole, "withheld"},
            {expandedRole, "expanded"},
            {residueGroupsRole, "residueGroups"},
            {residueCardsRole, "residueCards"},
            {nothingLeftRole, "nothingLeft"},
            {titleRole, "title"},
            {accessibleNameRole, "accessibleName"},
            {summaryRole, "summary"},
            {dotsRole, "dots"},
            {parkedRole, "parked"},
            {isUserPinnedRole, "isUserPinned"},
            {archivableIdsRole, "archivableIds"},
            {appMarkRole, "appMark"},
            {appWordRole, "appWord"},
            {textRole, "text"},
            {actionsRole, "actions"},
            {saturationRole, "saturation"},
            {cardOpacityRole, "cardOpacity"},
            {takesClicksRole, "takesClicks"},
            {zoneLastRole, "zoneLast"},
            {releasingRole, "releasing"},
            {boxedRole, "boxed"},
            {sentenceRole, "sentence"},
            {filteringRole, "filtering"}};
}

} // namespace vidav
