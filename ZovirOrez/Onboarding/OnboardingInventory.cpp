#include "ZovirOrez/Onboarding/OnboardingInventory.h"

#include <algorithm>

namespace vidav {

std::vector<OnboardingAgent> OnboardingInventory::connectedAgents() const {
    std::vector<OnboardingAgent> connected;
    for (const OnboardingAgent& agent : agents)
        if (agent.source != "codex" && agent.detected && agent.enabled && agent.connected)
            connected.push_back(agent);
    return connected;
}

std::optional<OnboardingAgent> OnboardingInventory::codex() const {
    const auto found = std::ranges::find_if(
        agents, [](const OnboardingAgent& agent) { return agent.source == "codex" && agent.detected; });
    if (found == agents.end())
        return std::nullopt;
    return *found;
}

} // namespace vidav
