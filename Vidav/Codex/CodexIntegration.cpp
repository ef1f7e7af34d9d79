#include "Vidav/Codex/CodexIntegration.h"

#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/Installer/ConfigInstaller.h"

namespace vidav {

bool CodexIntegration::canPersistAlwaysAllowRule(const HookEvent& event) {
    return CodexPermissionRules::canPersistAlwaysAllowRule(event, ConfigInstaller::codexHome());
}

bool CodexIntegration::persistAlwaysAllowRule(const HookEvent& event) {
    return CodexPermissionRules::persistAlwaysAllowRule(event, ConfigInstaller::codexHome());
}

} // namespace vidav
