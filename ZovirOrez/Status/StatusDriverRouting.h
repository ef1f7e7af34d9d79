// What becomes of a hook event before and around the status driver: dropped, answered at once, or held as a
// permission or a question; and the events the application re-writes onto another card.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

/// How a held hook connection is answered: an allow or deny decision, an answer to a question, or at once.
enum class HookRouteKind { permission, question, event };

/// Pure rules over one parsed event. Each reads the event's fields and its raw payload and never fails; a
/// payload key holding a value of another type than the rule expects counts as absent.
namespace StatusDriverRouting {

/// Boolean true: a child session's event folded onto its parent's card.
inline constexpr std::string_view foldedChildKey = "_folded_child";
/// Text: the child session id behind a folded event.
inline constexpr std::string_view foldedChildSessionKey = "_folded_child_session";
/// Object: the child's payload as it came, before it was re-written.
inline constexpr std::string_view foldedChildOriginalKey = "_folded_child_original";
/// Boolean true: the ask comes from a hidden subsession.
inline constexpr std::string_view hiddenSubsessionAskKey = "_hidden_subsession_ask";
/// The session ids of Codex desktop-app threads begin with this.
inline constexpr std::string_view codexAppSessionPrefix = "codexapp:";

/// The route of the event's canonical name (EventNormalizer::normalize) over its raw payload.
HookRouteKind routeKind(const HookEvent& event);
/// The route of a canonical event name, compared exactly, over a raw payload.
HookRouteKind routeKind(std::string_view normalizedEventName, const JSONValue& raw);

/// Drop an event whose "_source" text names no supported agent. No "_source" (or one that is not text)
/// never drops.
bool dropsUnsupportedSource(const HookEvent& event);
/// Drop an event whose non-empty "cwd" text matches one of the patterns.
bool dropsExcludedCwd(const HookEvent& event, std::string_view excludedHookCwdSubstrings);
/// Whether a piece of the comma-separated list, trimmed of spaces and tabs and not empty, occurs in `cwd`
/// (case-sensitive substring).
bool cwdMatchesAnyPattern(std::string_view cwd, std::string_view patternsCSV);
/// Answer the permission with an allow at once: the event's tool is in the set, spelled exactly.
bool autoApproves(const HookEvent& event, const std::set<std::string>& autoApproveTools);

bool isFoldedChild(const HookEvent& event);
/// The child session behind a folded ask: "_folded_child_session" text (even empty), else the agent id.
std::optional<std::string> foldedAsker(const HookEvent& event);
/// The folded child's own event, read from its original payload as it stands.
std::optional<HookEvent> unfoldedChildEvent(const HookEvent& event);
bool isHiddenSubsessionAsk(const HookEvent& event);

/// The payload's "_source" normalises to "codex".
bool isCodexEvent(const HookEvent& event);
/// A Codex hook that carries neither a transcript path nor a working directory other than "/": the source
/// is compared lower-cased but untrimmed, the cwd trimmed.
bool isCodexPlaceholderHook(std::optional<std::string_view> source, std::optional<std::string_view> cwd,
                            bool hasTranscriptPath);
/// The event as if it had been sent by session `sessionId` ("session_id" set, "sessionId" removed, every
/// other key kept). Absent for events from a remote host, which are never re-addressed.
std::optional<HookEvent> readdressed(const HookEvent& event, std::string_view sessionId);
/// An ask of a local Codex terminal, stamped with "_codex_terminal_ask" true so that sweeps keep sparing it
/// wherever it is carried; every other event, an already stamped one, or one that cannot be rebuilt, as it
/// is.
HookEvent stampedAsk(const HookEvent& event);

} // namespace StatusDriverRouting

} // namespace vidav
