#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"

#include <functional>

namespace vidav {
namespace {

/// Decides on a copy of the stored card, so a card that stays as it was tells no observer; a changed copy
/// is handed to `write` with the stored card, inside one update.
bool changeStoredCardByGuess(
    AppState& state, const std::string& sessionId, const std::function<bool(SessionSnapshot&)>& decide,
    const std::function<void(SessionSnapshot& stored, SessionSnapshot& decided)>& write) {
    const auto found = state.cards().find(sessionId);
    if (found == state.cards().end())
        return false;
    SessionSnapshot decided = found->second;
    if (!decide(decided))
        return false;
    state.updateSessions([&](SessionMap& sessions) { write(sessions.at(sessionId), decided); });
    return true;
}

} // namespace

bool AppState::applyInheritedEnvironment(
    const std::string& sessionId, const std::optional<ProcessIdentity>& owningProcess,
    std::optional<std::int32_t> walkedPid,
    const std::optional<std::map<std::string, std::string>>& walkedEnvironment) {
    return changeStoredCardByGuess(
        *this, sessionId,
        [&](SessionSnapshot& card) {
            return CodexProcessGuesses::applyInheritedEnvironment(card, owningProcess, walkedPid,
                                                                  walkedEnvironment);
        },
        [](SessionSnapshot& stored, SessionSnapshot& decided) {
            stored.inheritedEnvironment = std::move(decided.inheritedEnvironment);
            stored.inheritedEnvironmentIsProcessGuess = decided.inheritedEnvironmentIsProcessGuess;
        });
}

bool AppState::stampCodexAppBundleFromOwningProcess(const std::string& sessionId,
                                                    const std::optional<ProcessIdentity>& owningProcess) {
    return changeStoredCardByGuess(
        *this, sessionId,
        [&](SessionSnapshot& card) {
            return CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(card, owningProcess);
        },
        [](SessionSnapshot& stored, SessionSnapshot& decided) {
            stored.termBundleId = std::move(decided.termBundleId);
            stored.codexAppBundleIsProcessGuess = decided.codexAppBundleIsProcessGuess;
        });
}

} // namespace vidav
