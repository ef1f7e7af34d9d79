#include "Vidav/Installer/LaunchInstaller.h"

#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/StatusLineChain.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Log.h"

namespace vidav::LaunchInstaller {

namespace {

const Logger& launchInstallerLogger() {
    static const Logger instance("LaunchInstaller");
    return instance;
}

} // namespace

bool install() {
    return ConfigInstaller::install(SettingsStore::defaults());
}

std::vector<std::string> verifyAndRepair() {
    return ConfigInstaller::verifyAndRepair(SettingsStore::defaults());
}

void chainStatusLines() {
    const std::vector<StatusLineInstallFailure> failures = ConfigInstaller::chainNewStatusLineDirs(
        ClaudeConfigPaths::allLiveConfigDirs(), VidavHome::current().standardizedPath);
    for (const StatusLineInstallFailure& failure : failures)
        if (failure.kind != StatusLineInstallFailure::Kind::addedEmptyStatusLine)
            launchInstallerLogger().error(std::string("Status line not chained in ") + failure.dir);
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

HookInstallSteps& steps() {
    struct Shipped final : HookInstallSteps {
        bool install() override { return LaunchInstaller::install(); }
        std::vector<std::string> verifyAndRepair() override { return LaunchInstaller::verifyAndRepair(); }
        void chainStatusLines() override { LaunchInstaller::chainStatusLines(); }
    };
    static Shipped shipped;
    return shipped;
}

} // namespace vidav::LaunchInstaller
