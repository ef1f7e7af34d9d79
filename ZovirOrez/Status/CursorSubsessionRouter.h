// What happens to a Cursor subagent's hook payload under "pluginSessionMode": folded onto its parent
// conversation's card, left alone, or hidden. Stateless; any thread.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <string>
#include <variant>

namespace vidav {

struct CursorSubsessionRouteDecision {
    /// Fold the payload onto the parent conversation's card.
    struct Merge {
        std::string parentSessionId;
        std::string childSessionId;
        bool operator==(const Merge&) const = default;
    };
    /// Pass the payload on unchanged.
    struct Leave {
        bool operator==(const Leave&) const = default;
    };
    /// A subagent the user chose to hide.
    struct Hide {
        bool operator==(const Hide&) const = default;
    };

    std::variant<Merge, Leave, Hide> value = Leave{};

    static CursorSubsessionRouteDecision merge(std::string parent, std::string child) {
        return {Merge{std::move(parent), std::move(child)}};
    }
    static CursorSubsessionRouteDecision leave() { return {Leave{}}; }
    static CursorSubsessionRouteDecision hide() { return {Hide{}}; }
    const Merge* merging() const { return std::get_if<Merge>(&value); }
    bool hides() const { return std::holds_alternative<Hide>(value); }

    bool operator==(const CursorSubsessionRouteDecision&) const = default;
};

namespace CursorSubsessionRouter {

/// The agent type a folded Cursor subagent gets when its payload names none.
inline constexpr std::string_view subagentType = "cursor-subagent";

/// For a Cursor payload ("_source", else "source") whose session's transcript lies in another
/// conversation's folder: merge (mode "merge"), hide (mode "hide"); leave for every other payload or mode
/// (the mode is compared exactly).
CursorSubsessionRouteDecision decide(const JSONValue& raw, std::string_view mode);

/// Re-addresses the payload to the parent's card as an event of the child subagent: "session_id" the
/// parent, "agent_id" its own (trimmed) else the child, "agent_type" its own else "cursor-subagent", and the
/// marks "_cursor_subagent", "_cursor_subagent_session_id" and "_cursor_subagent_event" (the canonical event
/// name, only when the payload names one). Every other key stays.
void applyMerge(JSONValue& raw, const std::string& parentSessionId, const std::string& childSessionId);

} // namespace CursorSubsessionRouter
} // namespace vidav
