#include "ZovirOrez/SessionList/PanelGroupOrder.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>

namespace vidav {

PanelGroupOrder::PanelGroupOrder(const std::vector<std::string>& given) {
    std::unordered_set<std::string> seen;
    for (const auto& label : given)
        if (seen.insert(label).second)
            labels.push_back(label);
}

int PanelGroupOrder::rank(const std::string& label) const {
    const auto found = std::find(labels.begin(), labels.end(), label);
    return found == labels.end() ? INT_MAX : static_cast<int>(found - labels.begin());
}

PanelGroupOrder PanelGroupOrder::moved(const std::string& label, std::ptrdiff_t index,
                                       const std::vector<std::string>& drawn) const {
    if (std::find(drawn.begin(), drawn.end(), label) == drawn.end())
        return *this;
    std::vector<std::string> newDrawn;
    newDrawn.reserve(drawn.size());
    for (const auto& each : drawn)
        if (each != label)
            newDrawn.push_back(each);
    const auto seat = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(newDrawn.size()));
    newDrawn.insert(newDrawn.begin() + seat, label);

    // Undrawn labels ride behind the drawn label they followed.
    const std::unordered_set<std::string> drawnSet(newDrawn.begin(), newDrawn.end());
    std::vector<std::string> leading;
    std::unordered_map<std::string, std::vector<std::string>> attached;
    const std::string* anchor = nullptr;
    for (const auto& each : labels) {
        if (drawnSet.contains(each))
            anchor = &each;
        else if (anchor)
            attached[*anchor].push_back(each);
        else
            leading.push_back(each);
    }
    std::vector<std::string> result = std::move(leading);
    // Only the undrawn labels may be shed to make room.
    std::vector<bool> undrawn(result.size(), true);
    for (const auto& each : newDrawn) {
        result.push_back(each);
        undrawn.push_back(false);
        if (const auto riders = attached.find(each); riders != attached.end())
            for (auto& rider : riders->second) {
                result.push_back(std::move(rider));
                undrawn.push_back(true);
            }
    }
    for (auto at = result.size(); result.size() > capacity && at-- > 0;) {
        if (undrawn[at]) {
            result.erase(result.begin() + static_cast<std::ptrdiff_t>(at));
            undrawn.erase(undrawn.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (result.size() > capacity)
        result.resize(capacity);
    return PanelGroupOrder(result);
}

} // namespace vidav
