#include "Vidav/Qt/SettingsUI/QmlAboutPage.h"

#include "Vidav/SettingsUI/NoticesLoader.h"

#include <QVariantMap>

namespace vidav {

QmlAboutPage::QmlAboutPage(AboutPage::Services services, std::unique_ptr<QmlDiagnosticsExport> diagnostics,
                           QObject* parent)
    : QObject(parent), diagnostics_(std::move(diagnostics)), page_([&] {
          if (!services.exportDiagnostics && diagnostics_)
              services.exportDiagnostics = [export_ = diagnostics_.get()] { export_->start(); };
          return std::move(services);
      }()) {
    page_.setOnChange([this] { Q_EMIT changed(); });
    page_.lookUpReleaseNotes();
}

QmlAboutPage::~QmlAboutPage() {
    page_.setOnChange({});
    page_.cancelLookup();
}

QString QmlAboutPage::versionLine() const {
    return QString::fromStdString(page_.versionLine());
}

QString QmlAboutPage::updatesFooter() const {
    return QString::fromStdString(page_.updatesFooter().value_or(""));
}

QString QmlAboutPage::usageStatisticsFootnote() const {
    return QString::fromStdString(page_.usageStatisticsFootnote());
}

QString QmlAboutPage::whatsNewTitle() const {
    const auto entry = page_.whatsNewEntry();
    return entry ? QString::fromStdString(page_.whatsNewTitle(*entry)) : QString();
}

QString QmlAboutPage::notesState() const {
    switch (page_.notesState()) {
    case AboutPage::NotesState::loading:
        return QStringLiteral("loading");
    case AboutPage::NotesState::none:
        return QStringLiteral("none");
    case AboutPage::NotesState::present:
        return QStringLiteral("present");
    }
    return QStringLiteral("loading");
}

QString QmlAboutPage::releaseNotes() const {
    return QString::fromStdString(page_.releaseNotes().value_or(""));
}

QVariantList QmlAboutPage::helpRows() const {
    QVariantList rows;
    for (const auto& row : page_.helpRows())
        rows.push_back(QVariantMap{{"id", QString::fromStdString(row.id)},
                                   {"title", QString::fromStdString(row.title)},
                                   {"trailing", QString::fromStdString(row.trailing)},
                                   {"url", QString::fromStdString(row.url)}});
    return rows;
}

void QmlAboutPage::openWhatsNew() {
    // The entry as the row shows it now.
    if (const auto entry = page_.whatsNewEntry())
        page_.openWhatsNew(*entry);
}

QVariant QmlAboutPage::notices() const {
    const auto text = NoticesLoader::text(NoticesLoader::defaultCandidates());
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

} // namespace vidav
