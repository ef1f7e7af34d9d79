#include "ZovirOrez/Discovery/CodexProcessGuesses.h"

#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"
#include "ZovirOrez/Discovery/InheritedEnvironment.h"

namespace vidav::CodexProcessGuesses {
namespace {

bool isLiveOwner(const std::optional<ProcessIdentity>& owningProcess) {
    return owningProcess && owningProcess->isLive();
}

} // namespace

std::optional<ProcessIdentity> recordedProcess(const SessionSnapshot& card) {
    if (!card.cliPid)
        return std::nullopt;
    return ProcessIdentity{*card.cliPid, card.cliStartTime};
}

bool canTakeInheritedEnvironment(const SessionSnapshot& card) {
    return card.source == "codex" && card.capturedEnvironment.empty() && !card.termBundleId &&
           card.inheritedEnvironment.empty();
}

bool applyInheritedEnvironment(SessionSnapshot& card, const std::optional<ProcessIdentity>& owningProcess,
                               std::optional<std::int32_t> walkedPid,
                               const std::optional<EnvironmentVariables>& walkedEnvironment) {
    const bool ownerLive = isLiveOwner(owningProcess);
    bool changed = false;
    if (card.source == "codex" && card.inheritedEnvironmentIsProcessGuess &&
        !card.inheritedEnvironment.empty()) {
        // A walk of another pid says nothing about this guess; a walk of the owner must find it again.
        const bool kept =
            ownerLive && (!walkedPid || *walkedPid != owningProcess->pid ||
                          (walkedEnvironment && !walkedEnvironment->empty() &&
                           CapturedEnvironment::filter(*walkedEnvironment) == card.inheritedEnvironment));
        if (!kept) {
            card.inheritedEnvironment.clear();
            card.inheritedEnvironmentIsProcessGuess = false;
            changed = true;
        }
    }
    if (canTakeInheritedEnvironment(card) && ownerLive && walkedPid && *walkedPid == owningProcess->pid &&
        walkedEnvironment && !walkedEnvironment->empty()) {
        EnvironmentVariables captured = CapturedEnvironment::filter(*walkedEnvironment);
        if (!captured.empty()) {
            card.inheritedEnvironment = std::move(captured);
            card.inheritedEnvironmentIsProcessGuess = true;
            return true;
        }
    }
    return changed;
}

bool applyInheritedEnvironment(SessionSnapshot& card, std::optional<std::int32_t> walkedPid,
                               const std::optional<EnvironmentVariables>& walkedEnvironment) {
    return applyInheritedEnvironment(card, recordedProcess(card), walkedPid, walkedEnvironment);
}

bool stampInheritedEnvironmentFromAncestors(SessionSnapshot& card) {
    if (card.source != "codex" ||
        (!card.inheritedEnvironmentIsProcessGuess && !canTakeInheritedEnvironment(card)))
        return false;
    if (!card.cliPid || *card.cliPid < 1)
        return applyInheritedEnvironment(card, std::nullopt, std::nullopt);
    const auto walked = InheritedEnvironment::walkedInheritedEnvironment(
        *card.cliPid, card.cliStartTime, !card.inheritedEnvironmentIsProcessGuess);
    return applyInheritedEnvironment(card, card.cliPid, walked);
}

std::optional<bool> codexAppBundleGuessStillHolds(const SessionSnapshot& card,
                                                  const std::optional<ProcessIdentity>& owningProcess) {
    if (card.source != "codex" || !card.codexAppBundleIsProcessGuess ||
        card.termBundleId != CodexTerminalRule::codexAppBundleId)
        return std::nullopt;
    if (!isLiveOwner(owningProcess))
        return false;
    const CodexAppWitness verdict = CodexAppProcesses::verdict(owningProcess->pid);
    if (verdict == CodexAppWitness::undetermined)
        return std::nullopt;
    return verdict == CodexAppWitness::isApp;
}

std::optional<std::string> codexAppBundleToStamp(const SessionSnapshot& card,
                                                 const std::optional<ProcessIdentity>& owningProcess) {
    if (card.termBundleId || card.source != "codex" || !isLiveOwner(owningProcess) || owningProcess->pid < 1)
        return std::nullopt;
    if (CodexAppProcesses::verdict(owningProcess->pid) != CodexAppWitness::isApp)
        return std::nullopt;
    return std::string(CodexTerminalRule::codexAppBundleId);
}

bool stampCodexAppBundleFromOwningProcess(SessionSnapshot& card,
                                          const std::optional<ProcessIdentity>& owningProcess) {
    if (codexAppBundleGuessStillHolds(card, owningProcess) == false) {
        card.termBundleId.reset();
        card.codexAppBundleIsProcessGuess = false;
        return true;
    }
    auto bundle = codexAppBundleToStamp(card, owningProcess);
    if (!bundle)
        return false;
    card.termBundleId = std::move(bundle);
    card.codexAppBundleIsProcessGuess = true;
    return true;
}

bool stampCodexAppBundleFromOwningProcess(SessionSnapshot& card) {
    return stampCodexAppBundleFromOwningProcess(card, recordedProcess(card));
}

} // namespace vidav::CodexProcessGuesses
