// What the first-run window lists: the agents found on this machine with their switches and hooks, read
// off the main thread; and the two small values of the window's Codex and usage-bridge rows.
#pragma once

#include "Vidav/Installer/UsageBridgeConsent.h"
#include "ZovirOrez/Onboarding/OnboardingInventory.h"

#include <functional>
#include <optional>

namespace vidav {

class SettingsBackend;

/// Which of the last two Codex actions failed.
enum class OnboardingCodexError {
    connect,
    disconnect,
};

/// The usage bridge's offer on the first-run card.
struct OnboardingUsageBridge {
    /// The bridge is on ("usageBridgeEnabled").
    bool enabled = false;
    /// A live Claude Code configuration folder has no status line, so turning the bridge on adds one there.
    bool addsEmptyStatusLine = false;
    /// The first failure of the last change; none before any change and after a successful one.
    std::optional<UsageBridgeConsent::Failure> failure;

    bool operator==(const OnboardingUsageBridge&) const = default;
};

namespace OnboardingProbe {

/// What a probe reads besides the agents' files.
struct Inputs {
    SettingsBackend* defaults = nullptr;
    /// Asked once per probe, never per agent.
    std::function<bool()> claudeDesktopInstalled;
};

/// The built-in agents, then the user's own, then the desktop chat app and OpenCode: each listed when it
/// is switched on and present, Codex whenever it is present. Reads files: never on the main thread.
[[nodiscard]] OnboardingInventory probe(const Inputs& inputs);
/// The probe over the shared settings and this desktop's answer for the chat app.
[[nodiscard]] OnboardingInventory shipped();

/// The bridge's offer, shown only when Claude Code is among the connected agents.
[[nodiscard]] std::optional<OnboardingUsageBridge> usageBridgeRow(const OnboardingInventory& inventory,
                                                                  bool bridgeOn, bool missingStatusLine);

} // namespace OnboardingProbe

} // namespace vidav
