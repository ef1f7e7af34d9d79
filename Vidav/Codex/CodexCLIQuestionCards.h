// Which card shows a Codex command-line thread's questions, and which threads the question coordinator may
// join: the desktop app's threads are answered through its own app-server, never through the control socket.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::CodexCLIQuestionCards {

/// The key prefix of the Codex desktop app's thread cards.
inline constexpr std::string_view codexAppPrefix = "codexapp:";
/// The Codex desktop app's bundle identifier.
inline constexpr std::string_view codexAppBundleId = "com.openai.codex";

/// The card runs in the Codex desktop app: a Codex card whose bundle was reported, not guessed from the
/// process tree.
bool codexAppOwnsCard(const SessionSnapshot& card);

/// Whether the coordinator may join the running thread: false while a desktop-app card shows it.
bool canResumeThread(const SessionMap& cards, const std::string& threadID);

/// The command-line card of the thread: the first key in sorted order of a Codex card that the desktop app
/// does not own, keyed by the thread id or carrying it as its provider session id.
std::optional<std::string> eligibleSession(const SessionMap& cards, const std::string& threadID);

} // namespace vidav::CodexCLIQuestionCards
