#include "Vidav/WhatsNew/WhatsNewWindowController.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Theme/VidavTheme.h"

namespace vidav {

WhatsNewWindowController& WhatsNewWindowController::shared() {
    static WhatsNewWindowController controller;
    return controller;
}

ThemeColor WhatsNewWindowController::backgroundColor() const {
    return VidavTheme::panelTop;
}

std::string WhatsNewWindowController::title(const WhatsNewEntry& entry) {
    return L10n::shared().format("whats_new_title", {entry.version});
}

void WhatsNewWindowController::loadReleaseNotes(std::function<void()> done) {
    if (!links_.background || !links_.mainQueue) {
        releaseNotes_.reset();
        if (done)
            done();
        return;
    }
    ChangelogLoader::loadText(
        links_.background, *links_.mainQueue,
        [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](std::optional<std::string> text) {
            if (alive.expired())
                return;
            releaseNotes_ =
                text ? ReleaseNotes::sectionForRunningBuild(*text, links_.version, links_.build) : std::nullopt;
            if (done)
                done();
        },
        links_.readNotes);
}

void WhatsNewWindowController::show(const WhatsNewEntry& entry) {
    entry_ = entry;
    const bool existed = hasWindow();
    DeskWindowController::show();
    if (!hasWindow())
        return;
    if (links_.setWindowTitle)
        links_.setWindowTitle(title(entry));
    if (!existed && entry.showsUsageStatisticsSwitch)
        recordDisclosureWhenClosed();
}

void WhatsNewWindowController::recordDisclosureWhenClosed() {
    waitUntilClosed([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || isQuitting_ || !links_.defaults || !links_.allowsSending || !links_.allowsSending())
            return;
        links_.defaults->setValue(std::string(WhatsNewLaunch::disclosureSeenKey), true);
    });
}

} // namespace vidav
