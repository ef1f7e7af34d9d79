// Who spawned a Codex thread, under which role and nickname: the thread's own rollout first, Codex's state
// database second. Read only; any thread; nothing is cached or reported.
#pragma once

#include "ZovirOrez/Codex/CodexThreadKind.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::CodexSubagentLookup {

/// The helper's metadata from the rollout's first record when it names one (nothing else is read then);
/// else the spawn edge of the state database at `statePath` (`CodexStateDatabase::statePath()` when absent).
/// Absent when neither names a parent.
[[nodiscard]] std::optional<CodexSubagentMetadata> metadata(const std::string& threadId,
                                                            const std::optional<std::string>& transcriptPath,
                                                            const std::optional<std::string>& statePath);

/// The spawn edge of `threadId` joined with its threads row: the parent (never blank), the role and the
/// nickname, trimmed; a role or nickname the columns lack is looked for in the row's "source" JSON, never
/// replacing a column's value. Absent for a database that cannot be read, no edge or a blank parent.
[[nodiscard]] std::optional<CodexSubagentMetadata>
fromStateDatabase(const std::string& threadId, const std::optional<std::string>& statePath);

/// The first string under `key` that is not blank, depth first (a blank or non-string value under the key
/// does not stop the search below it), returned as stored; absent when there is none.
[[nodiscard]] std::optional<std::string> firstStringRecursively(const JSONValue& value, std::string_view key);

} // namespace vidav::CodexSubagentLookup
