// The session list's rows as a list model for QML: heads, cards, collapse rows, the focus residue line and
// the expand link, keyed as the list's controller keys them. Each refresh reports only what differs (rows
// inserted, removed, moved or changed), never a reset, so a card's delegate, and with it the card's hover,
// details box and rename, survives the groups reordering around it.
#pragma once

#include "Vidav/Qt/Support/KeyedListModel.h"
#include "Vidav/SessionList/SessionListController.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace vidav {

struct SessionListRowValue {
    QString key;
    QString kind; ///< "head", "card", "collapse", "residue", "expand" or "notice"
    QString label;
    QString sectionKind; ///< "needsYou", "workspace", "trailing" or "bare"
    QString sessionId;
    bool folded = false;
    QString appGroup;
    int count = 0;
    int withheld = 0; ///< the collapse row's withheld cards, every status
    bool expanded = false;
    int residueGroups = 0;
    int residueCards = 0;
    bool nothingLeft = false;
    QString title;
    QString accessibleName;
    QString summary;
    QVariantList dots; ///< {status, filled, glows} per drawn dot
    bool parked = false;
    bool isUserPinned = false;
    QStringList archivableIds;
    QString appMark;
    QString appWord;
    QString text;
    QVariantList actions;  ///< {name, label} per accessibility action of a head
    double saturation = 1; ///< a needs-you card's colour, 1 but while it cools
    double cardOpacity = 1;
    bool takesClicks = true;
    bool zoneLast = false;  ///< the needs-you zone's last card, which closes the plate
    bool releasing = false; ///< the needs-you head of a held plate folding away
    bool boxed = false;     ///< the needs-you zone's cards scroll inside the plate, which its head draws
    QString sentence;       ///< the limit notice's one sentence, empty when the stalls differ
    bool filtering = false; ///< the limit notice narrows the list to the stalled sessions

    static SessionListRowValue from(const ListRow& row);
    bool operator==(const SessionListRowValue&) const = default;
};

class QmlSessionListRows final : public KeyedListModel<SessionListRowValue, &SessionListRowValue::key> {
    Q_OBJECT

public:
    enum Role {
        keyRole = Qt::UserRole + 1,
        kindRole,
        labelRole,
        sectionKindRole,
        sessionIdRole,
        foldedRole,
        appGroupRole,
        countRole,
        withheldRole,
        expandedRole,
        residueGroupsRole,
        residueCardsRole,
        nothingLeftRole,
        titleRole,
        accessibleNameRole,
        summaryRole,
        dotsRole,
        parkedRole,
        isUserPinnedRole,
        archivableIdsRole,
        appMarkRole,
        appWordRole,
        textRole,
        actionsRole,
        saturationRole,
        cardOpacityRole,
        takesClicksRole,
        zoneLastRole,
        releasingRole,
        boxedRole,
        sentenceRole,
        filteringRole,
    };

    explicit QmlSessionListRows(QObject* parent = nullptr);

    /// Further accessibility actions of a row, as text keys, after its own.
    using MoreActions = std::function<std::vector<std::string>(const ListRow&)>;

    /// Makes the model's rows those of `rows`, in order.
    void show(const std::vector<ListRow>& rows, const MoreActions& more = {});
    /// The row at `row` as a map of its roles; empty out of range.
    Q_INVOKABLE QVariantMap get(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace vidav
