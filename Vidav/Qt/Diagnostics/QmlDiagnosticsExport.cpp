#include "Vidav/Qt/Diagnostics/QmlDiagnosticsExport.h"

#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/Shell/DiagnosticsStateReaders.h"

#include <QDir>

#include <filesystem>

namespace vidav {

namespace {

/// The running application's sources: the home the application reads, the shell's version and build.
DiagnosticsSources systemSources(TimePoint now) {
    DiagnosticsSources sources = DiagnosticsSources::system(now);
    sources.appVersion = AppVersion::current();
    sources.appBuild = AppVersion::build();
    return sources;
}

} // namespace

QmlDiagnosticsExport::QmlDiagnosticsExport(FileReveal reveal, Sources sources, QObject* parent)
    : QObject(parent), reveal_(std::move(reveal)) {
    if (!sources)
        sources = systemSources;
    exporter_ = std::make_unique<DiagnosticsExporter>(DiagnosticsExporter::Links{
        .mainQueue = mainQueue_,
        .clock = [] { return std::chrono::system_clock::now(); },
        .askDestination =
            [this, sources](const std::string& proposed,
                            std::function<void(std::optional<std::string>)> answer) {
                const std::filesystem::path home = sources(std::chrono::system_clock::now()).home;
                std::error_code error;
                const std::filesystem::path desktop = home / "Desktop";
                proposedName_ = QString::fromStdString(proposed);
                folder_ = QUrl::fromLocalFile(QString::fromStdString(
                    (std::filesystem::is_directory(desktop, error) ? desktop : home).string()));
                pendingAnswer_ = std::move(answer);
                Q_EMIT changed();
                Q_EMIT destinationRequested();
            },
        .sources = sources,
        .sessions = DiagnosticsStateReaders::sessionSummaries,
        .hookEvents = DiagnosticsStateReaders::hookEvents,
        .reveal =
            [this](const std::string& path) {
                // The file manager may show nothing (none runs, or it opens elsewhere): the page says where.
                savedText_ =
                    QString::fromStdString(L10n::shared().format("export_diagnostics_saved", {path}));
                Q_EMIT changed();
                reveal_.reveal(path);
            },
        .showFailure =
            [this](const std::string& title, const std::string& body) {
                failureTitle_ = QString::fromStdString(title);
                failureText_ = QString::fromStdString(body);
                Q_EMIT changed();
                Q_EMIT failed();
            },
    });
}

QString QmlDiagnosticsExport::dialogTitle() const {
    return QString::fromStdString(L10n::shared()["export_diagnostics"]);
}

QString QmlDiagnosticsExport::saveLabel() const {
    return QString::fromStdString(L10n::shared()["export_diagnostics_save"]);
}

void QmlDiagnosticsExport::start() {
    failureTitle_.clear();
    failureText_.clear();
    savedText_.clear();
    Q_EMIT changed();
    exporter_->exportDiagnostics();
}

void QmlDiagnosticsExport::choose(const QUrl& file) {
    // Qt's own save dialog gives the folder and the typed name back as a bare path, without "file:".
    const QString path = file.isLocalFile()        ? file.toLocalFile()
                         : file.scheme().isEmpty() ? file.path()
                                                   : QString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        answer(std::nullopt);
        return;
    }
    answer(QDir::cleanPath(path).toStdString());
}

void QmlDiagnosticsExport::cancel() {
    answer(std::nullopt);
}

void QmlDiagnosticsExport::answer(std::optional<std::string> path) {
    auto pending = std::exchange(pendingAnswer_, nullptr);
    if (pending)
        pending(std::move(path));
}

} // namespace vidav
