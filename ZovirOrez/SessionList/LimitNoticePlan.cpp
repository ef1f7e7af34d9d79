#include "ZovirOrez/SessionList/LimitNoticePlan.h"

#include "ZovirOrez/SessionList/LimitSpotlight.h"

#include <algorithm>

namespace vidav {

std::optional<LimitNoticePlan> LimitNoticePlan::derive(const SessionMap& sessions,
                                                       const std::vector<std::string>& visible,
                                                       const std::set<StallKey>& dismissed) {
    LimitNoticePlan plan;
    std::set<std::string> sentences;
    for (const std::string& id : visible) {
        const auto session = sessions.find(id);
        if (session == sessions.end() || !LimitSpotlight::isStalledAtLimit(session->second))
            continue;
        if (plan.stalls.insert({id, session->second.limitStall->occurredAt}).second)
            sentences.insert(session->second.limitStall->sentence);
    }
    if (plan.stalls.empty() || std::all_of(plan.stalls.begin(), plan.stalls.end(),
                                           [&](const StallKey& key) { return dismissed.contains(key); }))
        return std::nullopt;
    plan.count = static_cast<int>(plan.stalls.size());
    if (sentences.size() == 1)
        plan.sentence = *sentences.begin();
    return plan;
}

} // namespace vidav
