// The agents the first-run window lists: those found on this machine and switched on, and Codex whenever it
// is found, so that the window can offer to connect it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct OnboardingAgent {
    std::string source;
    std::string name;
    /// Present on this machine.
    bool detected = false;
    /// The user has the agent's integration on.
    bool enabled = false;
    /// Enabled and its hooks, plugin or extension in place; enabled alone for the agents that need none.
    bool connected = false;

    bool operator==(const OnboardingAgent&) const = default;
};

struct OnboardingInventory {
    std::vector<OnboardingAgent> agents;

    bool operator==(const OnboardingInventory&) const = default;

    /// Detected, enabled and connected agents other than Codex, which has a section of its own.
    [[nodiscard]] std::vector<OnboardingAgent> connectedAgents() const;
    /// The first detected agent whose source is exactly "codex".
    [[nodiscard]] std::optional<OnboardingAgent> codex() const;
};

} // namespace vidav
