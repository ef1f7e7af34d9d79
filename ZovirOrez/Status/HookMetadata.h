// Copies the facts a hook payload carries about where its agent runs into the session's card, and the small
// readers that take texts out of payloads.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

struct HookEvent;

/// Facts the payload states directly overwrite the card's fields when present and non-empty; facts from an
/// environment map only fill fields still absent; no payload clears a field. Every function touches only the
/// card under `sessionId` and does nothing when there is none.
namespace HookMetadata {

/// Copies every fact of the payload into the card, overwriting.
void extractMetadata(SessionMap& sessions, const std::string& sessionId, const HookEvent& event);
/// For an event sent from inside a subagent: fills only what the parent's card lacks.
void fillMissingParentMetadataFromSubagentEvent(SessionMap& sessions, const std::string& sessionId,
                                                const HookEvent& event);
/// Records Claude's entry point from the captured environment.
void applyEntrypoint(SessionMap& sessions, const std::string& sessionId, const HookEvent& event);
/// Fills the card's absent terminal fields from an environment map.
void applyEnvMetadata(SessionMap& sessions, const std::string& sessionId,
                      const std::map<std::string, std::string>& env);
/// The captured environment the payload carries: "_captured_env", else "_env", filtered to the captured keys;
/// nothing when the filtered map is empty.
std::optional<std::map<std::string, std::string>> capturedEnvironmentPayload(const HookEvent& event);

/// A non-blank string as received, or the joined texts of an array's text blocks; else nothing.
std::optional<std::string> stringFromHookJSONValue(const JSONValue* value);
/// The first key whose value stringFromHookJSONValue reads.
std::optional<std::string> firstStringFromDict(const JSONValue& object, const std::vector<std::string>& keys);
/// firstStringFromDict over the payload, then (with includeNested) inside its "payload" and "data" objects.
std::optional<std::string> firstStringFromEvent(const HookEvent& event, const std::vector<std::string>& keys,
                                                bool includeNested);

/// The Cursor project folder a transcript path lies in: the path up to "projects" and the piece after it.
std::optional<std::string> cursorProjectFolder(std::string_view transcriptPath);

/// A "_ppid" value that names a process: an integer from 1 to 2147483647.
std::optional<std::int32_t> processId(const JSONValue* value);

} // namespace HookMetadata

} // namespace vidav
