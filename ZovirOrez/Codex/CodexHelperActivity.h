// What a parent thread's rollout records of its helper threads, and whether a helper still counts as live
// for the parent's card.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// One activity of a helper thread, as its parent's rollout recorded it.
struct CodexHelperActivity {
    std::string threadId;
    std::string kind;
    TimePoint at;

    bool operator==(const CodexHelperActivity&) const = default;

    /// A helper whose latest activity is older than this no longer counts as live.
    static constexpr Duration liveness = std::chrono::seconds(300);
    /// The marker every activity line holds; other lines are not parsed.
    static constexpr std::string_view marker = "SubAgentActivity";

    /// The completed "SubAgentActivity" items in the text of a parent rollout's end, in file order.
    static std::vector<CodexHelperActivity> activities(std::string_view text);

    /// Whether a helper last active at `clock` still counts for `parent` at `now`: not for an archived or
    /// finished-by-hand parent, nor after the liveness window; for a parent at rest only when the helper was
    /// active after the parent's turn ended.
    static bool isLive(TimePoint clock, const SessionSnapshot& parent, TimePoint now);
};

} // namespace vidav
