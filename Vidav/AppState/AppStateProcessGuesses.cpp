#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Session/CodexProcessGuesses.h"

namespace vidav {

// Both guesses are decided on a copy, so a card that stays as it was tells no observer.

bool AppState::applyInheritedEnvironment(
    const std::string& sessionId, const std::optional<ProcessIdentity>& owningProcess,
    std::optional<std::int32_t> walkedPid,
    const std::optional<std::map<std::string, std::string>>& walkedEnvironment) {
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end())
        return false;
    SessionSnapshot card = found->second;
    if (!CodexProcessGuesses::applyInheritedEnvironment(card, owningProcess, walkedPid, walkedEnvironment))
        return false;
    updateSessions([&](SessionMap& sessions) {
        SessionSnapshot& stored = sessions.at(sessionId);
        stored.inheritedEnvironment = std::move(card.inheritedEnvironment);
        stored.inheritedEnvironmentIsProcessGuess = card.inheritedEnvironmentIsProcessGuess;
    });
    return true;
}

bool AppState::stampCodexAppBundleFromOwningProcess(const std::string& sessionId,
                                                    const std::optional<ProcessIdentity>& owningProcess) {
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end())
        return false;
    SessionSnapshot card = found->second;
    if (!CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(card, owningProcess))
        return false;
    updateSessions([&](SessionMap& sessions) {
        SessionSnapshot& stored = sessions.at(sessionId);
        stored.termBundleId = std::move(card.termBundleId);
        stored.codexAppBundleIsProcessGuess = card.codexAppBundleIsProcessGuess;
    });
    return true;
}

} // namespace vidav
