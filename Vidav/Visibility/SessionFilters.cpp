#include "Vidav/Visibility/SessionFilters.h"

#include "ZovirOrez/Session/HeadlessRun.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <chrono>

namespace vidav::SessionFilters {

namespace {

bool returnedAfterWindow(const SessionSnapshot& session, long long returnWindowHours) {
    const auto window = returnWindow(returnWindowHours);
    if (!window || !session.reappearedAt || !session.lastRealInteractionAt)
        return false;
    return *session.lastRealInteractionAt < *session.reappearedAt - *window;
}

} // namespace

std::optional<Duration> returnWindow(long long hours) {
    constexpr long long century = 24LL * 366 * 100;
    if (hours < 1)
        return std::nullopt;
    return std::chrono::hours(std::min(hours, century));
}

std::set<std::string> hiddenIds(const SessionMap& sessions, std::string_view patternsCSV,
                                const std::set<std::string>& pinnedIds, bool hideHeadless,
                                long long returnWindowHours, const std::set<std::string>& orphanChildIds) {
    const bool hasPatterns = !trimmedSpacesAndTabs(patternsCSV).empty();
    // Nothing can hide a session: no session is looked at.
    if (!hasPatterns && !hideHeadless && returnWindowHours < 1 && orphanChildIds.empty())
        return {};
    std::set<std::string> hidden;
    for (const auto& [id, session] : sessions)
        if (hides(id, session, patternsCSV, pinnedIds, hideHeadless, returnWindowHours, orphanChildIds))
            hidden.insert(id);
    return hidden;
}

bool hides(const std::string& id, const SessionSnapshot& session, std::string_view patternsCSV,
           const std::set<std::string>& pinnedIds, bool hideHeadless, long long returnWindowHours,
           const std::set<std::string>& orphanChildIds) {
    if (session.status == AgentActivity::needsInput || pinnedIds.contains(id) || session.parked ||
        session.limitStall)
        return false;
    return orphanChildIds.contains(id) || (hideHeadless && HeadlessRun::isHeadless(session)) ||
           returnedAfterWindow(session, returnWindowHours) ||
           (session.cwd && !session.cwd->empty() && !trimmedSpacesAndTabs(patternsCSV).empty() &&
            StatusDriverRouting::cwdMatchesAnyPattern(*session.cwd, patternsCSV));
}

std::vector<std::string> patterns(std::string_view text) {
    std::vector<std::string> list;
    for (const std::string_view piece : nonEmptyPieces(text, ',')) {
        const std::string_view pattern = trimmedSpacesAndTabs(piece);
        if (!pattern.empty())
            list.emplace_back(pattern);
    }
    return list;
}

std::string csv(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& entry : list) {
        const std::string_view pattern = trimmedSpacesAndTabs(entry);
        if (pattern.empty())
            continue;
        if (!text.empty())
            text += ',';
        text += pattern;
    }
    return text;
}

} // namespace vidav::SessionFilters
