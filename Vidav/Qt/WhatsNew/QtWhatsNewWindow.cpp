#include "Vidav/Qt/WhatsNew/QtWhatsNewWindow.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/WhatsNew/QmlWhatsNewCard.h"
#include "Vidav/SettingsUI/ChangelogLoader.h"
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QQuickWindow>

namespace vidav::QtWhatsNewWindow {

QtDeskWindowHost::ContentBuilder contentBuilder(WhatsNewWindowController& controller,
                                                UsageStatistics& statistics) {
    return [&controller, &statistics] {
        auto model = std::make_unique<QmlWhatsNewCard>(controller, &statistics, L10n::shared());
        QVariantMap properties{{"model", QVariant::fromValue(static_cast<QObject*>(model.get()))}};
        DeskWindowContent content{"import Vidav\nWhatsNewWindowContent {}", properties, {}};
        content.owned.push_back(std::move(model));
        return content;
    };
}

WhatsNewWindowController::Links links(SerialQueue& notes, MainQueue& mainQueue, UsageStatistics& statistics,
                                      QtDeskWindowHost& host) {
    return {
        .defaults = &SettingsStore::defaults(),
        .allowsSending = [&statistics] { return statistics.buildAllowsSending(); },
        .background = [&notes](std::function<void()> task) { notes.async(std::move(task)); },
        .mainQueue = &mainQueue,
        .readNotes =
            [] {
                const auto text = ChangelogLoader::readShipped();
                return text ? ReleaseNotes::sectionForRunningBuild(*text, AppVersion::current(),
                                                                   AppVersion::build())
                            : std::nullopt;
            },
        .setWindowTitle =
            [&host](const std::string& title) {
                if (QQuickWindow* window = host.window())
                    window->setTitle(QString::fromStdString(title));
            },
    };
}

} // namespace vidav::QtWhatsNewWindow
