#include "Vidav/Installer/UsageBridgeConsent.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"

namespace vidav::UsageBridgeConsent {
namespace {

std::optional<Failure> firstFailure(const std::vector<StatusLineInstallFailure>& failures) {
    for (const StatusLineInstallFailure& failure : failures) {
        switch (failure.kind) {
        case StatusLineInstallFailure::Kind::unparseable:
            return Failure::unparseable;
        case StatusLineInstallFailure::Kind::unwritable:
            return Failure::unwritable;
        case StatusLineInstallFailure::Kind::addedEmptyStatusLine:
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<StatusLineInstallFailure> installEveryLiveFolder() {
    return ConfigInstaller::installStatusLineBridge(ClaudeConfigPaths::allLiveConfigDirs(),
                                                    VidavHome::current().standardizedPath);
}

std::vector<StatusLineInstallFailure> uninstallEveryLiveFolder() {
    return ConfigInstaller::uninstallStatusLineBridge(ClaudeConfigPaths::allLiveConfigDirs(),
                                                      VidavHome::current().standardizedPath);
}

std::optional<Failure> apply(bool enabled, SettingsBackend& defaults, const Operation& install,
                             const Operation& uninstall) {
    defaults.setValue("usageBridgeOfferDone", JSONValue(true));
    if (enabled) {
        const std::optional<Failure> failure = firstFailure(install());
        if (!failure) {
            defaults.setValue("usageBridgeEnabled", JSONValue(true));
            return std::nullopt;
        }
        // What went into the folders that took it comes out again; the removal's own failures change nothing.
        (void)uninstall();
        return failure;
    }
    const std::optional<Failure> failure = firstFailure(uninstall());
    if (!failure)
        defaults.setValue("usageBridgeEnabled", JSONValue(false));
    return failure;
}

const char* textKey(Failure failure) {
    return failure == Failure::unparseable ? "usage_bridge_failed" : "usage_bridge_unwritable";
}

} // namespace vidav::UsageBridgeConsent
