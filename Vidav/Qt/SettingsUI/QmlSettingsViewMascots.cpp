// The settings view's maker of the Mascots page's model.
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlMascotsPage.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QQmlEngine>

namespace vidav {

QObject* QmlSettingsView::newMascotsPage(QObject* owner) {
    auto* page = new QmlMascotsPage(
        MascotsPage::Services{
            L10n::shared(), SettingsStore::defaults(), state_.cast(), controller_.sessionCards(), {}},
        owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

} // namespace vidav
