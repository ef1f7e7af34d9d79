// The settings view's makers of the General, Focus, Notifications and Labs pages' models.
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlFocusPage.h"
#include "Vidav/Qt/SettingsUI/QmlGeneralPage.h"
#include "Vidav/Qt/SettingsUI/QmlLabsPage.h"
#include "Vidav/Qt/SettingsUI/QmlNotificationsPage.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QQmlEngine>

namespace vidav {
namespace {

QObject* ownedByCpp(QObject* page) {
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

} // namespace

QObject* QmlSettingsView::newGeneralPage(QObject* owner) {
    GeneralPage::Services services{L10n::shared(), SettingsStore::defaults(), &QmlGeneralPage::qtScreens,
                                   &SettingsManager::launchAtLogin, &SettingsManager::setLaunchAtLogin};
    return ownedByCpp(new QmlGeneralPage(std::move(services), owner));
}

QObject* QmlSettingsView::newFocusPage(QObject* owner) {
    return ownedByCpp(
        new QmlFocusPage(FocusPage::Services{L10n::shared(), SettingsStore::defaults()}, owner));
}

QObject* QmlSettingsView::newNotificationsPage(QObject* owner) {
    NotificationsPage::Services services{L10n::shared(), SettingsStore::defaults(), controller_.quietState()};
    return ownedByCpp(new QmlNotificationsPage(std::move(services), controller_.reduceMotion(), owner));
}

QObject* QmlSettingsView::newLabsPage(QObject* owner) {
    LabsPage::Services services{L10n::shared(), SettingsStore::defaults(), [&controller = controller_] {
                                    return controller.updaterControls() != nullptr;
                                }};
    return ownedByCpp(new QmlLabsPage(std::move(services), owner));
}

} // namespace vidav
