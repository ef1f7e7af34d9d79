// The settings view's maker of the Behaviour page's model.
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlBehaviorPage.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QQmlEngine>

namespace vidav {

QObject* QmlSettingsView::newBehaviorPage(QObject* owner) {
    auto* page =
        new QmlBehaviorPage(BehaviorPage::Services{L10n::shared(), SettingsStore::defaults(),
                                                   controller_.sessionCards(), controller_.reduceMotion()},
                            owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

} // namespace vidav
