// What a remote host's agent files become once our entries are in place. The remote machine only reads its
// files and writes back the bytes computed here, so every rule of what changes is this machine's installer's:
// its JSON member editor, its YAML editors of Trae CLI and Hermes, its Codex switch editor, and its rule of
// which commands are ours (HookId::isOursRemote, for the remote hook program).
#pragma once

#include "Vidav/Remote/RemoteInstaller.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::RemoteHookEdits {

/// One group of ours under an event: a single command entry with its time-out and, when set, a matcher.
struct HookGroup {
    std::string event;
    long long timeout = 60;
    std::optional<std::string> matcher;
};

/// Where the fresh groups of an event go.
enum class Placement {
    /// After the user's groups; every earlier group of ours goes.
    appended,
    /// Where the first earlier group of ours stood (after the user's when there was none).
    inPlace,
};

/// The JSON (or JSONC) text of an agent's hook file with every remote entry taken out of the object under
/// `key` and `groups`, each running `command`, put in; every byte outside that member is kept. A missing or
/// blank file starts as an empty object. Absent when the file must be left alone: not one JSON object, the
/// member not an object, an event of `groups` not an array of objects, or an edit the member editor refuses.
[[nodiscard]] std::optional<std::string> withHookGroups(const std::optional<std::string>& text,
                                                        std::string_view key, std::string_view command,
                                                        const std::vector<HookGroup>& groups,
                                                        Placement placement = Placement::appended);

/// Whether an element of OpenCode's "plugin" list names the remote plugin.
[[nodiscard]] bool isOurRemotePlugin(const JSONValue& entry);

/// What the host's first run reads: {"folders", "commands", "files"}, each a list of names (a path under the
/// home, or "$CODEX_HOME" and what lies under it).
[[nodiscard]] JSONValue readingRequest(const std::vector<RemoteCustomAgent>& customAgents);

/// From the host's reading (per name: "folders" and "commands" to booleans, "files" to {"bytes": Base64 or
/// null, "real", "isFile"} or {"error"}), what its second run does and what the summary says: {"files":
/// [{"name", "label", "was", "bytes"}], "parts": [{"label", "text"}]}, the parts in summary order and each
/// file under the label of the agent it belongs to. Only files whose bytes change are listed. `command` gives
/// each source's hook command.
[[nodiscard]] JSONValue prepared(const JSONValue& reading,
                                 const std::function<std::string(std::string_view source)>& command,
                                 const std::vector<RemoteCustomAgent>& customAgents);

} // namespace vidav::RemoteHookEdits
