// The About page's model for AboutPage.qml: the version, updater controls, usage switch, what's-new and
// release-notes rows, help links and the page's actions, as `AboutPage` decides them; the diagnostics
// export's dialogs read `diagnostics`.
#pragma once

#include "Vidav/Qt/Diagnostics/QmlDiagnosticsExport.h"
#include "Vidav/SettingsUI/AboutPage.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlAboutPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AboutModel)
    QML_UNCREATABLE("The settings view builds the About page's model")
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY changed)
    Q_PROPERTY(bool autoCheck READ autoCheck NOTIFY changed)
    Q_PROPERTY(bool autoCheckEnabled READ autoCheckEnabled NOTIFY changed)
    /// Empty when the updates section has no footer.
    Q_PROPERTY(QString updatesFooter READ updatesFooter NOTIFY changed)
    Q_PROPERTY(bool offersUsageStatistics READ offersUsageStatistics NOTIFY changed)
    Q_PROPERTY(bool shareUsageStatistics READ shareUsageStatistics NOTIFY changed)
    Q_PROPERTY(QString usageStatisticsFootnote READ usageStatisticsFootnote NOTIFY changed)
    /// "What's new in <version>"; empty when the running version's family has no entry.
    Q_PROPERTY(QString whatsNewTitle READ whatsNewTitle NOTIFY changed)
    /// "loading", "none" or "present".
    Q_PROPERTY(QString notesState READ notesState NOTIFY changed)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
    /// {id, title, trailing, url}, in order.
    Q_PROPERTY(QVariantList helpRows READ helpRows NOTIFY changed)
    Q_PROPERTY(QObject* diagnostics READ diagnostics CONSTANT)

public:
    QmlAboutPage(AboutPage::Services services, std::unique_ptr<QmlDiagnosticsExport> diagnostics,
                 QObject* parent = nullptr);
    ~QmlAboutPage() override;

    QString versionLine() const;
    bool canCheckForUpdates() const { return page_.canCheckForUpdates(); }
    bool autoCheck() { return page_.autoCheck(); }
    bool autoCheckEnabled() const { return page_.autoCheckEnabled(); }
    QString updatesFooter() const;
    bool offersUsageStatistics() const { return page_.offersUsageStatistics(); }
    bool shareUsageStatistics() const { return page_.shareUsageStatistics(); }
    QString usageStatisticsFootnote() const;
    QString whatsNewTitle() const;
    QString notesState() const;
    QString releaseNotes() const;
    QVariantList helpRows() const;
    QObject* diagnostics() const { return diagnostics_.get(); }

    Q_INVOKABLE void checkForUpdates() const { page_.checkForUpdates(); }
    Q_INVOKABLE void setAutoCheck(bool checks) { page_.setAutoCheck(checks); }
    Q_INVOKABLE void setShareUsageStatistics(bool share) { page_.setShareUsageStatistics(share); }
    Q_INVOKABLE void openWhatsNew();
    Q_INVOKABLE void openLink(const QString& url) const { page_.open(url.toStdString()); }
    Q_INVOKABLE void exportDiagnostics() const { page_.exportDiagnostics(); }
    Q_INVOKABLE void quit() const { page_.quit(); }
    /// The notices document, read now; an undefined value when it is missing, unreadable or empty.
    Q_INVOKABLE QVariant notices() const;

    AboutPage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<QmlDiagnosticsExport> diagnostics_;
    AboutPage page_;
};

} // namespace vidav
