#include "Vidav/SettingsUI/SettingsWindowController.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <algorithm>

namespace vidav {
namespace {

const Logger& settingsWindowLogger() {
    static const Logger logger("SettingsWindow");
    return logger;
}

} // namespace

SettingsWindowGeometry SettingsWindowGeometry::forScreen(std::optional<SettingsScreenSize> screen) {
    const SettingsScreenSize size = screen.value_or(SettingsScreenSize{1440, 900});
    return {std::min(size.width * 0.5, 660.0), std::min(size.height * 0.85, 780.0),
            std::min(size.width * 0.4, 600.0), std::min(size.height * 0.5, 640.0)};
}

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController controller;
    return controller;
}

void SettingsWindowController::install(SettingsWindowHost& host, MainQueue& mainQueue) {
    host_ = &host;
    mainQueue_ = &mainQueue;
}

void SettingsWindowController::uninstall() {
    host_ = nullptr;
    mainQueue_ = nullptr;
    open_ = false;
}

void SettingsWindowController::releaseLinks() {
    appState_ = nullptr;
    willShow_ = nullptr;
    accountMeters_ = nullptr;
    usagePageLinks_ = {};
    diagnosticsHookEvents_ = nullptr;
    checkForUpdates_ = nullptr;
    updaterControls_ = nullptr;
    reregisterShortcuts_ = nullptr;
    soundManager_.reset();
    remoteManager_ = nullptr;
    installerQueue_ = nullptr;
    codexHookTrust_.reset();
    codexCLIQuestions_ = nullptr;
    applyPluginSessionMode_ = nullptr;
    sessionCards_ = {};
    reduceMotion_ = nullptr;
    claudeDesktopInstalled_ = nullptr;
    claudechatAccessibility_ = nullptr;
    quietState_ = nullptr;
    usageStatistics_ = nullptr;
    whatsNew_ = nullptr;
}

void SettingsWindowController::show() {
    if (host_ == nullptr) {
        settingsWindowLogger().info("Settings window requested before the window system is ready");
        return;
    }
    if (willShow_)
        willShow_();
    host_->applyApplicationIcon();
    if (open_) {
        host_->frontWindow();
        return;
    }
    open_ = true;
    const auto geometry = SettingsWindowGeometry::forScreen(host_->primaryScreenSize());
    host_->openWindow(geometry, L10n::shared()["settings_title"]);
}

void SettingsWindowController::updateTitle(const std::string& title) {
    if (open_ && host_ != nullptr)
        host_->setWindowTitle(title);
}

void SettingsWindowController::whenClosed(Action waiter) {
    if (!open_) {
        waiter();
        return;
    }
    closeWaiters_.push_back(std::move(waiter));
}

void SettingsWindowController::windowWillClose() {
    if (!open_)
        return;
    open_ = false;
    // The waiters of this window resume once it has finished closing, on a later turn, in the order they
    // came.
    auto waiters = std::move(closeWaiters_);
    closeWaiters_.clear();
    const auto release = [waiters = std::move(waiters)] {
        for (const auto& waiter : waiters)
            waiter();
    };
    if (mainQueue_ != nullptr)
        mainQueue_->post(release);
    else
        release();
}

} // namespace vidav
