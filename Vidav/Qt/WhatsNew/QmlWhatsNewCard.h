// The what's-new window's content model for WhatsNewWindowContent.qml: the card `WhatsNewCard` words for the
// controller's entry, the usage-statistics switch over the service, and this build's release notes.
#pragma once

#include "Vidav/WhatsNew/WhatsNewCard.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace vidav {

class L10n;
class UsageStatistics;
class WhatsNewWindowController;

class QmlWhatsNewCard final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WhatsNewCardModel)
    QML_UNCREATABLE("The what's-new window builds its card's model")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// {symbol (a qrc address, empty for none), title, sentence, lineAbove, paddingTop, paddingBottom}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showsUsageStatisticsSwitch READ showsUsageStatisticsSwitch NOTIFY changed)
    Q_PROPERTY(QString usageLabel READ usageLabel NOTIFY changed)
    Q_PROPERTY(QString usageExplanation READ usageExplanation NOTIFY changed)
    Q_PROPERTY(bool usageEnabled READ usageEnabled NOTIFY changed)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY changed)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
    Q_PROPERTY(QString releaseNotesButton READ releaseNotesButton NOTIFY changed)
    Q_PROPERTY(QString doneButton READ doneButton NOTIFY changed)

public:
    /// Reads the controller's entry and notes now: the content is built for one window.
    QmlWhatsNewCard(WhatsNewWindowController& controller, UsageStatistics* statistics, L10n& l10n,
                    QObject* parent = nullptr);
    ~QmlWhatsNewCard() override;

    QString title() const { return QString::fromStdString(card_.title); }
    QVariantList rows() const;
    bool showsUsageStatisticsSwitch() const { return card_.showsUsageStatisticsSwitch; }
    QString usageLabel() const { return QString::fromStdString(card_.usageLabel); }
    QString usageExplanation() const { return QString::fromStdString(card_.usageExplanation); }
    bool usageEnabled() const;
    bool hasReleaseNotes() const { return card_.hasReleaseNotes; }
    QString releaseNotes() const { return releaseNotes_; }
    QString releaseNotesButton() const { return QString::fromStdString(card_.releaseNotesButton); }
    QString doneButton() const { return QString::fromStdString(card_.doneButton); }

    /// The switch: passed to the service at once.
    Q_INVOKABLE void setUsageEnabled(bool enabled);
    /// "Got it" and Escape: the window closes.
    Q_INVOKABLE void done();

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    WhatsNewWindowController& controller_;
    UsageStatistics* statistics_;
    L10n& l10n_;
    std::uint64_t l10nObserver_ = 0;
    WhatsNewCard card_;
    QString releaseNotes_;
};

} // namespace vidav
