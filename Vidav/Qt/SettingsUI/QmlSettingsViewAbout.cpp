// The settings view's maker of the About page's model, over the running application.
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlAboutPage.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/Qt/Support/DesktopLinks.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/Shell/AppVersion.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Onboarding/AppLocation.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <filesystem>
#include <sys/statvfs.h>

namespace vidav {
namespace {

/// The program's own folder sits on a read-only mount (an image or a live medium), where no update lands.
bool runsFromReadOnlyVolume() {
    static const bool readOnly = [] {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return false;
        return AppLocation::needsMoveNote(program.parent_path().string(), [](const std::string& path) {
            struct statvfs status {};
            return ::statvfs(path.c_str(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
        });
    }();
    return readOnly;
}

} // namespace

QObject* QmlSettingsView::newAboutPage(QObject* owner) {
    // The notes are read here, one page's lookup at a time; the queue outlives every page.
    static SerialQueue notesQueue("release-notes");
    SettingsWindowController& controller = controller_;
    AboutPage::Services services{L10n::shared(), SettingsStore::defaults(), AppVersion::current(),
                                 AppVersion::build()};
    services.usageStatistics = controller.usageStatistics();
    services.checkForUpdates = [&controller] { return controller.checkForUpdates(); };
    services.updaterControls = [&controller] { return controller.updaterControls(); };
    services.needsMoveNote = runsFromReadOnlyVolume;
    services.addresses = AboutLinks::shipped();
    services.background = [](std::function<void()> task) { notesQueue.async(std::move(task)); };
    services.mainQueue = controller.mainQueue();
    services.whatsNew = controller.whatsNew();
    services.openURL = [](const std::string& url) { (void)DesktopLinks::open(QString::fromStdString(url)); };
    // The application's own quit: the delegate's termination sequence runs on the way out.
    services.quit = [] { QCoreApplication::quit(); };
    auto* page = new QmlAboutPage(std::move(services),
                                  std::make_unique<QmlDiagnosticsExport>(FileReveal::system()), owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

} // namespace vidav
