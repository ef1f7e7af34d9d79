// What a Codex card learns from its process tree when no hook told it: the terminal variables its process or
// an ancestor inherited, and that the Codex desktop app hosts it. Both are guesses, marked as such on the
// card, checked again against the card's process and withdrawn once that process died or changed; a hook's
// own word (captured variables, a terminal bundle) is never overwritten by one.
#pragma once

#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vidav::CodexProcessGuesses {

/// The card's `cliPid` with its `cliStartTime`; absent without a pid.
std::optional<ProcessIdentity> recordedProcess(const SessionSnapshot& card);

// ---- The inherited terminal environment ----

/// A "codex" card with no captured variables, no `termBundleId` and no inherited environment yet.
bool canTakeInheritedEnvironment(const SessionSnapshot& card);

/// Withdraws the card's guessed environment unless `owningProcess` is live and the walk either did not read
/// it (`walkedPid` absent or another pid) or found the same captured variables; then, when the card can take
/// one and the walk read the live owning process, stores the walk's captured variables as a guess. True
/// when the card changed.
bool applyInheritedEnvironment(SessionSnapshot& card, const std::optional<ProcessIdentity>& owningProcess,
                               std::optional<std::int32_t> walkedPid,
                               const std::optional<EnvironmentVariables>& walkedEnvironment);
/// The same, judged against the card's recorded process.
bool applyInheritedEnvironment(SessionSnapshot& card, std::optional<std::int32_t> walkedPid,
                               const std::optional<EnvironmentVariables>& walkedEnvironment);

/// For a restored card: walks from its recorded process (a miss is remembered only for a card without a
/// guess, so a guessed card is walked again next time) and applies what the walk found.
bool stampInheritedEnvironmentFromAncestors(SessionSnapshot& card);

// ---- The Codex desktop app's bundle ----

/// For a card whose `termBundleId` is a guessed "com.openai.codex": whether the owning process still runs
/// under the app (false when it is absent or gone; absent when the process table cannot tell). Absent for
/// every other card.
std::optional<bool> codexAppBundleGuessStillHolds(const SessionSnapshot& card,
                                                  const std::optional<ProcessIdentity>& owningProcess);

/// "com.openai.codex" for a "codex" card without a `termBundleId` whose live owning process runs under the
/// app; absent otherwise.
std::optional<std::string> codexAppBundleToStamp(const SessionSnapshot& card,
                                                 const std::optional<ProcessIdentity>& owningProcess);

/// Withdraws a guess that no longer holds (an undetermined verdict keeps it), else stamps the app's bundle
/// as a guess when the owning process runs under the app. True when the card changed.
bool stampCodexAppBundleFromOwningProcess(SessionSnapshot& card,
                                          const std::optional<ProcessIdentity>& owningProcess);
/// The same, judged against the card's recorded process.
bool stampCodexAppBundleFromOwningProcess(SessionSnapshot& card);

} // namespace vidav::CodexProcessGuesses
