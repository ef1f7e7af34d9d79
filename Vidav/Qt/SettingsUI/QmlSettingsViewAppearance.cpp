// The settings view's maker of the Appearance page's model.
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlAppearancePage.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QQmlEngine>

namespace vidav {

QObject* QmlSettingsView::newAppearancePage(QObject* owner) {
    auto* page = new QmlAppearancePage(
        QmlAppearancePage::Setup{
            AppearancePage::Services{L10n::shared(), SettingsStore::defaults(), controller_.reduceMotion()},
            controller_.mainQueue()},
        owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

} // namespace vidav
