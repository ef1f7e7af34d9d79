// Which model a card's session runs, from its agent's own files: one reader per agent, picked by the card's
// source alone. For a card that no hook told its model. Stateless; reads files only, blocking; every failure
// is an absent model.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::SessionModelLookup {

/// The model the card's agent records for the session: Claude's transcript; Qoder's, CodeBuddy's and
/// droid's transcript by the working directory; Codex's, Gemini's, Cursor's, Copilot's and OpenCode's store
/// by the working directory and the process start. Any other agent: absent, without touching the disk.
std::optional<std::string> readModelForSession(const std::string& sessionId, const SessionSnapshot& card);

/// The model again for an agent whose session changes it after the card took one: droid's settings file
/// beside its transcript (a small file). Any other agent: absent, without touching the disk.
std::optional<std::string> readChangedModelForSession(const std::string& sessionId,
                                                      const SessionSnapshot& card);

/// The process start the store readers go by: `cliStartTime`, else the start of the live `cliPid`.
std::optional<TimePoint> processStart(const SessionSnapshot& card);

/// The live Claude configuration folders, searched in order.
std::vector<std::string> allLiveConfigDirs();

/// Claude: the card's transcript when its name is "<sessionId>.jsonl", else the first readable
/// "<config>/projects/<encoded cwd>/<sessionId>.jsonl".
std::optional<std::string> readModelFromTranscript(const std::string& sessionId, const SessionSnapshot& card);

/// The model a Claude transcript names last, through windows of 256 KiB, 1 MiB and 2 MiB from its end.
std::optional<std::string> readModelFromTail(const std::string& path);

} // namespace vidav::SessionModelLookup
