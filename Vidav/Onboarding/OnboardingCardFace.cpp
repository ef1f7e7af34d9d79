#include "Vidav/Onboarding/OnboardingCardFace.h"

#include <algorithm>

namespace vidav::OnboardingCardFace {

double listHeight(std::size_t rows) {
    return double(std::min(rows, visibleRows)) * rowHeight;
}

std::string codexCaptionKey(const OnboardingCardInputs& card) {
    const bool connecting = card.isChangingCodex && card.codex && !card.codex->enabled;
    return connecting ? "onboarding_connecting" : "onboarding_activate";
}

CodexBelow codexBelow(const OnboardingCardInputs& card) {
    if (card.codexError)
        return CodexBelow::error;
    if (!card.codexIsConnected)
        return CodexBelow::nothing;
    return card.codexTrust ? CodexBelow::trustPrompt : CodexBelow::connected;
}

std::string codexConnectedKey(const OnboardingCardInputs& card) {
    return card.codexTrustStateKey.value_or("onboarding_connected");
}

std::string codexErrorKey(OnboardingCodexError error) {
    return error == OnboardingCodexError::connect ? "onboarding_codex_error"
                                                  : "onboarding_codex_disconnect_error";
}

std::optional<std::string> statusLineNoteKey(const OnboardingUsageBridge& bridge) {
    if (!bridge.addsEmptyStatusLine)
        return std::nullopt;
    return bridge.enabled ? "usage_bridge_added_statusline" : "usage_bridge_no_statusline";
}

std::optional<std::string> usageFailureKey(const OnboardingUsageBridge& bridge) {
    if (!bridge.failure)
        return std::nullopt;
    return UsageBridgeConsent::textKey(*bridge.failure);
}

} // namespace vidav::OnboardingCardFace
