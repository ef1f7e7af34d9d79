// The hook server's pure rules: sub-session payload helpers, the remote cwd filter and the webhook's request.
#pragma once

#include "Vidav/HookServer/HookServerHost.h"
#include "Vidav/Settings/WebhookURL.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::HookRequestRules {

// --- Sub-session payloads

/// The answer to a swallowed sub-session payload.
inline constexpr std::string_view hiddenHookAnswer = "{}";

/// The byte-level marks sub-session routing starts from, from one pass over the bytes for the three marks
/// that a payload seldom holds: the plug-in mark, or "codex" (quoted) standing as a value (the first byte
/// before it that is not white space is ":", whichever key holds it) beside a "_source" key
/// (`pluginOrCodex`); the name of Cursor's sub-agent transcripts beside the word "cursor" (`cursor`).
struct RequestMarks {
    bool pluginOrCodex = false;
    bool cursor = false;
};
RequestMarks requestMarks(std::string_view bytes);
/// The payload asks the user something: its event name contains "permission" (any case), or it routes as a
/// permission or a question.
bool isAskForTheUser(const JSONValue& payload);
/// "_ppid" as an integer.
std::optional<std::int64_t> pluginPpid(const JSONValue& payload);
/// The value when it is text that is not blank, as given (untrimmed).
std::optional<std::string> nonEmptyString(const JSONValue* value);
/// "session_id", else "sessionId", when not blank.
std::optional<std::string> rawSessionId(const JSONValue& payload);
/// The payload moved onto the parent card: "session_id" the parent; "agent_id" and "agent_type" kept when
/// not blank, else the child id and `agentType` (else "default").
JSONValue codexMergedSubagentPayload(JSONValue raw, const std::string& parentSessionId,
                                     const std::string& childSessionId,
                                     const std::optional<std::string>& agentType);

// --- Remote hosts

/// The cwd filter of the event's remote host; none for a local event, an unknown host or a host without one.
std::optional<std::string> remoteCwdFilter(const HookEvent& event,
                                           const std::vector<RemoteHostFilter>& hosts);
/// A blank filter passes everything; else the cwd, or failing that one of the workspace roots, must match.
bool remoteEventPassesCwdFilter(const std::optional<std::string>& cwd,
                                const std::optional<std::vector<std::string>>& workspaceRoots,
                                std::string_view filterCSV);
/// A tracked session's ending, stopping or asking events pass a failed filter.
bool remoteEventBypassesCwdFilter(std::string_view eventName, const std::optional<std::string>& sessionId,
                                  const std::set<std::string>& trackedSessionIds);

// --- Webhook

using vidav::checkWebhookURL;
using vidav::parseWebhookURL;
using vidav::WebhookURL;

/// One post of the webhook.
struct WebhookRequest {
    WebhookURL url;
    std::string body;
};

/// The post `settings` ask for `event` at `now` ("webhookEnabled", "webhookURL", "webhookEventFilter"), or
/// none when the webhook is off, the URL is refused (checkWebhookURL), or the filter leaves the event out.
std::optional<WebhookRequest> webhookRequest(const HookEvent& event, TimePoint now,
                                             const SettingsBackend& settings);
/// The body of the post: the eight keys, compact.
std::string webhookBody(const HookEvent& event, TimePoint now);
/// "2026-12-17T04:05:06.789Z": milliseconds always, UTC.
std::string webhookTimestamp(TimePoint time);

} // namespace vidav::HookRequestRules
