#include "Vidav/Qt/Support/DesktopLinks.h"

#include "Vidav/SettingsUI/LegalDocumentView.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <QUrl>

namespace vidav::DesktopLinks {
namespace {

std::function<void(const QString&)>& replacement() {
    static std::function<void(const QString&)> opener;
    return opener;
}

} // namespace

bool open(const QString& address) {
    if (!LegalDocumentView::isOpenableLink(address.toStdString()))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (replacement())
        replacement()(address);
    else
        // Through the application's own start of programs, which gives the opener the user's environment
        // rather than what the process set for itself.
        (void)ProcessRunner::startDetached("xdg-open", {url.toString(QUrl::FullyEncoded).toStdString()});
    return true;
}

void setOpener(std::function<void(const QString&)> opener) {
    replacement() = std::move(opener);
}

} // namespace vidav::DesktopLinks
