// The Usage page's model for UsagePage.qml: the switches, the notes under them and the account sections as
// `UsagePage` decides them. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/UsagePage.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlUsagePage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UsageModel)
    QML_UNCREATABLE("The settings view builds the Usage page's model")
    Q_PROPERTY(bool showUsageStats READ showUsageStats WRITE setShowUsageStats NOTIFY changed)
    Q_PROPERTY(bool showAccountTag READ showAccountTag WRITE setShowAccountTag NOTIFY changed)
    Q_PROPERTY(bool usageBridgeEnabled READ usageBridgeEnabled NOTIFY changed)
    Q_PROPERTY(bool claudeEnabled READ claudeEnabled NOTIFY changed)
    /// The notes of the Claude group; empty for none.
    Q_PROPERTY(QString statusLineNote READ statusLineNote NOTIFY changed)
    Q_PROPERTY(QString failureNote READ failureNote NOTIFY changed)
    Q_PROPERTY(QString noAccountsNote READ noAccountsNote NOTIFY changed)
    /// The sections: {provider, header, groupTitle, footnote, hasRows, rows: {fiveHourTokens, todayTokens,
    /// limitsAbsent, windows: [{label, percent, percentText, resetText}], plan, dataAsOf}}; "" for absent.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)

public:
    QmlUsagePage(UsagePage::Services services, QObject* parent = nullptr);
    ~QmlUsagePage() override;

    bool showUsageStats() const { return page_.showUsageStats(); }
    void setShowUsageStats(bool on) { page_.setShowUsageStats(on); }
    bool showAccountTag() const { return page_.showAccountTag(); }
    void setShowAccountTag(bool on) { page_.setShowAccountTag(on); }
    bool usageBridgeEnabled() const { return page_.usageBridgeEnabled(); }
    bool claudeEnabled() const { return page_.claudeEnabled(); }
    QString statusLineNote() const;
    QString failureNote() const;
    QString noAccountsNote() const;
    QVariantList sections() const;

    /// The bridge switch's flip.
    Q_INVOKABLE void setUsageBridgeEnabled(bool on) { page_.setUsageBridgeEnabled(on); }
    Q_INVOKABLE void appeared() { page_.appeared(); }

    UsagePage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    UsagePage page_;
};

} // namespace vidav
