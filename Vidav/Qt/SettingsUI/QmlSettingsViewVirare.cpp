// The settings view's maker of the Virare page's model.
#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/Qt/SettingsUI/QmlVirarePage.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QQmlEngine>

namespace vidav {

QObject* QmlSettingsView::newVirarePage(QObject* owner) {
    ClaudechatAccessibilityHintModel* accessibility = controller_.claudechatAccessibility();
    std::function<bool()> installed = controller_.claudeDesktopInstalled();
    if (!installed)
        installed = [] { return ConfigInstaller::claudeDesktopInstalled(); };
    auto* page = new QmlVirarePage(
        VirarePage::Services{L10n::shared(),
                             SettingsStore::defaults(),
                             state_.cast(),
                             accessibility ? *accessibility : ClaudechatAccessibilityHintModel::shared(),
                             std::move(installed),
                             {}},
        owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

} // namespace vidav
