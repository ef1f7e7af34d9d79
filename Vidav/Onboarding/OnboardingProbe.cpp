#include "Vidav/Onboarding/OnboardingProbe.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vidav::OnboardingProbe {
namespace {

/// Connected as soon as they are on: nothing of ours is written into them.
bool needsNoHooks(const std::string& source) {
    return source == "claude" || source == "virare" || source == "claudechat";
}

} // namespace

OnboardingInventory probe(const Inputs& inputs) {
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const CLIConfig& cli : ConfigInstaller::builtInCLIs())
        candidates.emplace_back(cli.source, cli.name);
    for (const CLIConfig& cli : ConfigInstaller::customCLIs(*inputs.defaults))
        candidates.emplace_back(cli.source, cli.name);
    candidates.emplace_back("claudechat", "Claude Chat");
    candidates.emplace_back("opencode", "OpenCode");

    const bool desktopInstalled = inputs.claudeDesktopInstalled && inputs.claudeDesktopInstalled();
    OnboardingInventory inventory;
    for (auto& [source, name] : candidates) {
        const bool enabled = ConfigInstaller::isEnabled(source, *inputs.defaults);
        if (!enabled && source != "codex")
            continue;
        if (!ConfigInstaller::cliExists(source, desktopInstalled, inputs.defaults))
            continue;
        const bool connected =
            enabled && (needsNoHooks(source) || ConfigInstaller::isInstalled(source, inputs.defaults));
        inventory.agents.push_back({std::move(source), std::move(name), true, enabled, connected});
    }
    return inventory;
}

OnboardingInventory shipped() {
    return probe({&SettingsStore::defaults(), [] { return ConfigInstaller::claudeDesktopInstalled(); }});
}

std::optional<OnboardingUsageBridge> usageBridgeRow(const OnboardingInventory& inventory, bool bridgeOn,
                                                    bool missingStatusLine) {
    const auto connected = inventory.connectedAgents();
    if (std::ranges::none_of(connected,
                             [](const OnboardingAgent& agent) { return agent.source == "claude"; }))
        return std::nullopt;
    return OnboardingUsageBridge{bridgeOn, missingStatusLine, std::nullopt};
}

} // namespace vidav::OnboardingProbe
