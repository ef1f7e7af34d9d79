// The diagnostics export for QML: DiagnosticsExportDialogs.qml asks where to save and shows a failure as this
// model says; the export itself is `DiagnosticsExporter`'s.
#pragma once

#include "Vidav/Diagnostics/DiagnosticsExporter.h"
#include "Vidav/Qt/Support/FileReveal.h"
#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class QmlDiagnosticsExport final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DiagnosticsExportModel)
    QML_UNCREATABLE("The page that offers the export builds its model")

    /// The save dialog's title, proposed file name and starting folder, while it is asked.
    Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
    /// The dialog's accept button: it saves, so it says so.
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString proposedName READ proposedName NOTIFY changed)
    Q_PROPERTY(QUrl folder READ folder NOTIFY changed)
    /// The last failure's title ("Export failed") and reason; empty when the last export did not fail.
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    /// Where the last export saved its zip ("Saved to <path>"); empty until one is saved.
    Q_PROPERTY(QString savedText READ savedText NOTIFY changed)

public:
    /// What the archive reads at a moment; the running system's unless a test gives its own.
    using Sources = std::function<DiagnosticsSources(TimePoint now)>;

    explicit QmlDiagnosticsExport(FileReveal reveal, Sources sources = {}, QObject* parent = nullptr);

    QString dialogTitle() const;
    QString saveLabel() const;
    QString proposedName() const { return proposedName_; }
    QUrl folder() const { return folder_; }
    QString failureTitle() const { return failureTitle_; }
    QString failureText() const { return failureText_; }
    QString savedText() const { return savedText_; }

    /// Starts an export: the dialog is asked for.
    Q_INVOKABLE void start();
    /// The dialog's answer: the chosen file, or none.
    Q_INVOKABLE void choose(const QUrl& file);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    /// The dialog should open with `proposedName` in `folder`.
    void destinationRequested();
    /// The failure should be shown.
    void failed();

private:
    void answer(std::optional<std::string> path);

    QtMainQueue mainQueue_{this};
    FileReveal reveal_;
    QString proposedName_;
    QUrl folder_;
    QString failureTitle_;
    QString failureText_;
    QString savedText_;
    std::function<void(std::optional<std::string>)> pendingAnswer_;
    std::unique_ptr<DiagnosticsExporter> exporter_;
};

} // namespace vidav
