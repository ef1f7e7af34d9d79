#include "Vidav/Installer/InstallerQueue.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"

namespace vidav {

InstallerQueue::InstallerQueue(MainQueue& mainQueue, SettingsBackend& settings)
    : mainQueue_(mainQueue), settings_(settings) {}

void InstallerQueue::install(std::function<void(bool)> done) {
    run<bool>([&settings = settings_] { return ConfigInstaller::install(settings); }, std::move(done));
}

void InstallerQueue::setEnabled(std::string source, bool enabled, std::function<void(bool)> done) {
    run<bool>([source = std::move(source), enabled,
               &settings = settings_] { return ConfigInstaller::setEnabled(source, enabled, settings); },
              std::move(done));
}

void InstallerQueue::setClaudeSessionsEnabled(bool enabled, std::function<void()> done) {
    run<bool>(
        [enabled, &settings = settings_] {
            ConfigInstaller::setClaudeSessionsEnabled(enabled, settings);
            return true;
        },
        done ? std::function<void(bool)>([done = std::move(done)](bool) { done(); }) : nullptr);
}

void InstallerQueue::setClaudeHooksEnabled(bool enabled, std::function<void(bool)> done) {
    run<bool>([enabled,
               &settings = settings_] { return ConfigInstaller::setClaudeHooksEnabled(enabled, settings); },
              std::move(done));
}

void InstallerQueue::uninstall(std::vector<std::string> statusLineDirs,
                               std::function<void(std::vector<ConfigInstaller::UninstallFailure>)> done) {
    run<std::vector<ConfigInstaller::UninstallFailure>>(
        [dirs = std::move(statusLineDirs), &settings = settings_] {
            return ConfigInstaller::uninstall(settings, ConfigInstaller::allCLIs(settings),
                                              ConfigInstaller::vidavDir(), dirs, ConfigInstaller::homeDir());
        },
        std::move(done));
}

void InstallerQueue::verifyAndRepair(std::function<void(std::vector<std::string>)> done) {
    run<std::vector<std::string>>(
        [&settings = settings_] { return ConfigInstaller::verifyAndRepair(settings); }, std::move(done));
}

void InstallerQueue::installStatusLineBridge(
    std::vector<std::string> dirs, std::function<void(std::vector<StatusLineInstallFailure>)> done) {
    run<std::vector<StatusLineInstallFailure>>(
        [dirs = std::move(dirs)] {
            return ConfigInstaller::installStatusLineBridge(dirs, ConfigInstaller::homeDir());
        },
        std::move(done));
}

void InstallerQueue::chainNewStatusLineDirs(std::vector<std::string> dirs,
                                            std::function<void(std::vector<StatusLineInstallFailure>)> done) {
    run<std::vector<StatusLineInstallFailure>>(
        [dirs = std::move(dirs)] {
            return ConfigInstaller::chainNewStatusLineDirs(dirs, ConfigInstaller::homeDir());
        },
        std::move(done));
}

void InstallerQueue::uninstallStatusLineBridge(
    std::vector<std::string> dirs, std::function<void(std::vector<StatusLineInstallFailure>)> done) {
    run<std::vector<StatusLineInstallFailure>>(
        [dirs = std::move(dirs)] {
            return ConfigInstaller::uninstallStatusLineBridge(dirs, ConfigInstaller::homeDir());
        },
        std::move(done));
}

} // namespace vidav
