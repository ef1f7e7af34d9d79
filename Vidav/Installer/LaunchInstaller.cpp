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

std::optional<std::string> repairLogLine(const std::vector<std::string>& repaired) {
    if (repaired.empty())
        return std::nullopt;
    std::string names;
    for (const std::string& name : repaired) {
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return "Auto-repaired hooks for: " + names;
}

} // namespace vidav::LaunchInstaller
