#include "Vidav/Qt/WhatsNew/QmlWhatsNewCard.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "Vidav/WhatsNew/WhatsNewWindowController.h"

#include <QFile>
#include <QVariantMap>

namespace vidav {
namespace {

/// Our drawing of a symbol: its own file, else its filled form, else none.
QString symbolSource(const std::string& symbol) {
    for (const char* suffix : {".svg", ".fill.svg"}) {
        const QString path = QStringLiteral(":/symbols/") + QString::fromStdString(symbol) + suffix;
        if (QFile::exists(path))
            return QStringLiteral("qrc") + path;
    }
    return {};
}

} // namespace

QmlWhatsNewCard::QmlWhatsNewCard(WhatsNewWindowController& controller, UsageStatistics* statistics,
                                 L10n& l10n, QObject* parent)
    : QObject(parent), controller_(controller), statistics_(statistics), l10n_(l10n) {
    releaseNotes_ = QString::fromStdString(controller_.releaseNotes().value_or(""));
    rebuild();
    l10nObserver_ = l10n_.addObserver([this] {
        rebuild();
        Q_EMIT changed();
    });
}

QmlWhatsNewCard::~QmlWhatsNewCard() {
    l10n_.removeObserver(l10nObserver_);
}

void QmlWhatsNewCard::rebuild() {
    card_ = controller_.entry()
                ? WhatsNewCard::of(*controller_.entry(), controller_.releaseNotes().has_value(), l10n_)
                : WhatsNewCard{};
}

QVariantList QmlWhatsNewCard::rows() const {
    QVariantList rows;
    for (const auto& row : card_.rows)
        rows.push_back(QVariantMap{{"symbol", symbolSource(row.symbol)},
                                   {"title", QString::fromStdString(row.title)},
                                   {"sentence", QString::fromStdString(row.sentence)},
                                   {"lineAbove", row.lineAbove},
                                   {"paddingTop", row.paddingTop},
                                   {"paddingBottom", row.paddingBottom}});
    return rows;
}

bool QmlWhatsNewCard::usageEnabled() const {
    return statistics_ && statistics_->isEnabled();
}

void QmlWhatsNewCard::setUsageEnabled(bool enabled) {
    if (statistics_)
        statistics_->setEnabled(enabled);
    Q_EMIT changed();
}

void QmlWhatsNewCard::done() {
    controller_.dismiss();
}

} // namespace vidav
