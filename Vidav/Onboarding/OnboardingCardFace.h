// What the first-run card shows for the values its window hands it: the list's height, the Codex row's
// caption and what stands under it, the usage notes and failure sentences, and which controls answer. The
// card itself only lays these out.
#pragma once

#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/Onboarding/OnboardingProbe.h"
#include "ZovirOrez/Onboarding/OnboardingInventory.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vidav {

/// The card's values, in the card's order; the closures stay with its host.
struct OnboardingCardInputs {
    OnboardingInventory inventory;
    std::optional<OnboardingAgent> codex;
    bool codexIsConnected = false;
    bool isChangingCodex = false;
    std::optional<OnboardingCodexError> codexError;
    std::optional<CodexTrustPresentation> codexTrust;
    std::optional<std::string> codexTrustFailureNoteKey;
    /// While Codex is connected: the Agents page's line of its trust state ("codex_trust_state_waiting"
    /// until Codex trusts the hooks); none while the state is not known.
    std::optional<std::string> codexTrustStateKey;
    bool scrollInventory = true;
    bool showsMoveNote = false;
    std::optional<OnboardingUsageBridge> usageBridge;
    bool isChangingUsageBridge = false;

    bool operator==(const OnboardingCardInputs&) const = default;
};

namespace OnboardingCardFace {

inline constexpr double rowHeight = 32;
inline constexpr std::size_t visibleRows = 6;

/// What stands under the Codex row: at most one thing.
enum class CodexBelow {
    nothing,
    error,
    trustPrompt,
    connected,
};

/// Six rows at most are visible; none draws no list at all.
[[nodiscard]] double listHeight(std::size_t rows);
/// "onboarding_connecting" while Codex is being connected, else "onboarding_activate" (a disconnect too).
[[nodiscard]] std::string codexCaptionKey(const OnboardingCardInputs& card);
/// An error beats the trust prompt; neither the prompt nor "Connected" shows while Codex is not connected.
[[nodiscard]] CodexBelow codexBelow(const OnboardingCardInputs& card);
[[nodiscard]] std::string codexErrorKey(OnboardingCodexError error);
/// What stands under a connected Codex with no prompt: the Agents page's trust line, so both say "Waiting for
/// your permission" until Codex trusts the hooks; "onboarding_connected" while the state is not known.
[[nodiscard]] std::string codexConnectedKey(const OnboardingCardInputs& card);
/// The status-line note under the bridge's switch, when turning it on adds or added an empty one.
[[nodiscard]] std::optional<std::string> statusLineNoteKey(const OnboardingUsageBridge& bridge);
[[nodiscard]] std::optional<std::string> usageFailureKey(const OnboardingUsageBridge& bridge);

[[nodiscard]] inline bool codexSwitchEnabled(const OnboardingCardInputs& card) {
    return !card.isChangingCodex;
}
[[nodiscard]] inline bool usageSwitchEnabled(const OnboardingCardInputs& card) {
    return !card.isChangingUsageBridge;
}
/// "Open Agents" and "Got it" wait for both changes.
[[nodiscard]] inline bool buttonsEnabled(const OnboardingCardInputs& card) {
    return !card.isChangingCodex && !card.isChangingUsageBridge;
}
/// Escape waits only for a Codex change; during a bridge change the host ignores what it asks.
[[nodiscard]] inline bool escapeEnabled(const OnboardingCardInputs& card) {
    return !card.isChangingCodex;
}

} // namespace OnboardingCardFace

} // namespace vidav
