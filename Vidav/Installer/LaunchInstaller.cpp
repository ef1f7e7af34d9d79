#include "Vidav/Installer/LaunchInstaller.h"

#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav::LaunchInstaller {

bool install() {
    return ConfigInstaller::install();
}

std::vector<std::string> verifyAndRepair() {
    return ConfigInstaller::verifyAndRepair(SettingsStore::defaults());
}

} // namespace vidav::LaunchInstaller
