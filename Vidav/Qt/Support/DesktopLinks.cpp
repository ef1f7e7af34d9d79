#include "Vidav/Qt/Support/DesktopLinks.h"

#include "Vidav/SettingsUI/LegalDocumentView.h"

#include <QDesktopServices>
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
        QDesktopServices::openUrl(url);
    return true;
}

void setOpener(std::function<void(const QString&)> opener) {
    replacement() = std::move(opener);
}

} // namespace vidav::DesktopLinks
