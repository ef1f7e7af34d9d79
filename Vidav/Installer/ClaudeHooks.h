// Claude Code's hooks in its settings file, the recognition of the program's own hook entries that every JSON
// hook writer shares, and the gating of events by the installed Claude Code version.
#pragma once

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ConfigInstaller {

/// The command of every Claude Code hook entry: the wrapper, with the tilde left for the shell.
inline constexpr std::string_view claudeHookCommand = "~/.vidav/vidav-hook.sh";

/// Which commands are ours: this machine's (HookId::isOurs) or a remote host's (HookId::isOursRemote).
using CommandOwner = bool (*)(std::string_view command);

/// Whether one element of an event's array is ours: a group whose "hooks" entries include one of ours (an
/// empty group never is), or a flat entry whose "command" (else "bash") is ours.
[[nodiscard]] bool containsOurHook(const JSONValue& element, CommandOwner owner = HookId::isOurs);

/// `hooks` (event name to groups) without our entries: an entry of ours leaves its group, a group left empty
/// goes, and an event left with nothing goes. A user's hook that shares a group with ours stays. Members that
/// are not arrays of objects stay as they are.
[[nodiscard]] JSONValue removeManagedHookEntries(const JSONValue& hooks, CommandOwner owner = HookId::isOurs);

/// `hooks` without our entries under the events that `events` does not name; an event left with nothing goes.
/// Everything under the events it names, and the user's entries everywhere, stay.
[[nodiscard]] JSONValue removeOurEntriesOfUnlistedEvents(const JSONValue& hooks,
                                                         const std::vector<AgentHookEvent>& events);

/// Whether the agent warns of every event key it does not know, so that an entry of ours under an event it
/// no longer takes must go: Factory's droid logs each such key at every run.
[[nodiscard]] bool dropsEntriesOfUnlistedEvents(const CLIConfig& cli);

/// Whether a group of ours carries an entry with an "async" key, which Claude Code must not see.
[[nodiscard]] bool hasStaleAsyncKey(const JSONValue& hooks);

/// The installed Claude Code version ("2.1.80"), from "<home>/.local/bin/claude --version" or
/// "/usr/local/bin/claude --version"; absent when neither runs. A success is kept for the process.
[[nodiscard]] std::optional<std::string> detectClaudeVersion();
/// Forgets the kept version; for tests.
void resetClaudeVersionCache();

/// Whether dotted `installed` is at least `minimum`; non-numeric pieces are skipped, missing ones count as 0.
[[nodiscard]] bool versionAtLeast(std::string_view installed, std::string_view minimum);

/// The rows of `cli.events`, in table order, that `installedVersion` supports: every row without a minimum,
/// and a gated row only when a version is known and at least its minimum.
[[nodiscard]] std::vector<AgentHookEvent>
compatibleEvents(const CLIConfig& cli, const std::optional<std::string>& installedVersion);

/// The events an install writes for `cli` and a complete install holds: for Claude Code those its installed
/// version supports, for every other agent all of its rows.
[[nodiscard]] std::vector<AgentHookEvent> eventsToInstall(const CLIConfig& cli);

/// Puts our group for every event into the "hooks" member of Claude Code's settings, after the user's groups,
/// rewriting only that member and only when something is missing or stale. True when the file holds our
/// current hooks afterwards; false when it was left alone (unreadable, not UTF-8, not one JSON object, the
/// key twice, an event's value not an array of objects) or the write failed. `events` replaces the computed
/// list.
[[nodiscard]] bool
installClaudeHooks(const CLIConfig& cli,
                   const std::optional<std::vector<AgentHookEvent>>& events = std::nullopt);

} // namespace vidav::ConfigInstaller
