#include "Vidav/WhatsNew/WhatsNewWindowController.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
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
    if (!links_.background || !links_.mainQueue || !links_.readNotes) {
        releaseNotes_.reset();
        if (done)
            done();
        return;
    }
    links_.background([this, alive = std::weak_ptr<bool>(alive_), read = links_.readNotes,
                       queue = links_.mainQueue, done = std::move(done)]() mutable {
        std::optional<std::string> notes = read();
        queue->post([this, alive, notes = std::move(notes), done = std::move(done)]() mutable {
            if (alive.expired())
                return;
            releaseNotes_ = std::move(notes);
            if (done)
                done();
        });
    });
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
        if (alive.expired() || isQuitting_ || !links_.defaults || !links_.allowsSending ||
            !links_.allowsSending())
            return;
        links_.defaults->setValue(std::string(WhatsNewLaunch::disclosureSeenKey), true);
    });
}

} // namespace vidav
