#include "Vidav/Codex/CodexCLIQuestionCards.h"

namespace vidav::CodexCLIQuestionCards {

bool codexAppOwnsCard(const SessionSnapshot& card) {
    return card.source == "codex" && card.termBundleId == codexAppBundleId &&
           !card.codexAppBundleIsProcessGuess;
}

bool canResumeThread(const SessionMap& cards, const std::string& threadID) {
    const std::string appKey = std::string(codexAppPrefix) + threadID;
    for (const auto& [key, card] : cards) {
        if (key != threadID && key != appKey && card.providerSessionId != threadID)
            continue;
        if (key.starts_with(codexAppPrefix) || codexAppOwnsCard(card))
            return false;
    }
    return true;
}

std::optional<std::string> eligibleSession(const SessionMap& cards, const std::string& threadID) {
    // The map keeps its keys sorted, so the first match is the one in ascending order.
    for (const auto& [key, card] : cards) {
        if (card.source != "codex" || key.starts_with(codexAppPrefix) || codexAppOwnsCard(card))
            continue;
        if (key == threadID || card.providerSessionId == threadID)
            return key;
    }
    return std::nullopt;
}

} // namespace vidav::CodexCLIQuestionCards
