// The rule that keeps sessions off the panel altogether (working-directory patterns, headless runs, sessions
// that came back long after anyone touched them, orphaned child tasks) and the two conversions between the
// stored pattern text and a pattern list, shared by the panel's hidden set and the settings rows that edit
// it.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::SessionFilters {

/// The ids of `sessions` not drawn: waiting, pinned (`pinnedIds`), parked and limit-stalled sessions always
/// stay; otherwise an orphaned child (`orphanChildIds`), a headless run while `hideHeadless`, a session whose
/// last real interaction lies more than `returnWindowHours` (off below 1) before its reappearance, or one
/// whose working directory contains a pattern of `patternsCSV` is hidden.
std::set<std::string> hiddenIds(const SessionMap& sessions, std::string_view patternsCSV,
                                const std::set<std::string>& pinnedIds, bool hideHeadless,
                                long long returnWindowHours, const std::set<std::string>& orphanChildIds);
/// The same rule for one card.
bool hides(const std::string& id, const SessionSnapshot& session, std::string_view patternsCSV,
           const std::set<std::string>& pinnedIds, bool hideHeadless, long long returnWindowHours,
           const std::set<std::string>& orphanChildIds);

/// The return window of "returnWindowHours": none below 1 hour (the returning rule is off). A window past
/// a century counts as a century, which no session outlives, so no time arithmetic on it can overflow.
std::optional<Duration> returnWindow(long long hours);

/// The patterns of a stored pattern text: the comma-separated pieces trimmed of spaces and tabs, empty ones
/// dropped, in text order with duplicates kept.
std::vector<std::string> patterns(std::string_view text);

/// The stored pattern text of `list`: each trimmed of spaces and tabs, empty ones dropped, joined by ",".
std::string csv(const std::vector<std::string>& list);

} // namespace vidav::SessionFilters
