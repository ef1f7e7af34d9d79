#include "ZovirOrez/SessionList/PanelCardOrder.h"

#include "ZovirOrez/SessionList/PanelGroupOrder.h"

#include <algorithm>
#include <climits>

namespace vidav {

int PanelCardOrder::rank(const std::string& key, const std::string& group) const {
    const auto stored = byGroup.find(group);
    if (stored == byGroup.end())
        return INT_MAX;
    const auto& keys = stored->second;
    const auto found = std::find(keys.begin(), keys.end(), key);
    return found == keys.end() ? INT_MAX : static_cast<int>(found - keys.begin());
}

PanelCardOrder PanelCardOrder::removing(const std::string& key, const std::string& group) const {
    PanelCardOrder result = *this;
    const auto found = result.byGroup.find(group);
    if (found == result.byGroup.end())
        return result;
    std::erase(found->second, key);
    if (found->second.empty())
        result.byGroup.erase(found);
    return result;
}

PanelCardOrder PanelCardOrder::appended(const std::string& key, const std::string& group) const {
    PanelCardOrder result = *this;
    auto& keys = result.byGroup[group];
    std::erase(keys, key);
    keys.push_back(key);
    if (keys.size() > PanelGroupOrder::capacity)
        keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(PanelGroupOrder::capacity));
    return result;
}

PanelCardOrder PanelCardOrder::moved(const std::string& key, const std::string& group, std::ptrdiff_t seat,
                                     const std::vector<std::string>& drawn) const {
    std::vector<std::string> among = drawn;
    if (std::find(among.begin(), among.end(), key) == among.end())
        among.insert(among.begin() +
                         std::clamp<std::ptrdiff_t>(seat, 0, static_cast<std::ptrdiff_t>(among.size())),
                     key);
    PanelCardOrder result = *this;
    const auto stored = byGroup.find(group);
    const PanelGroupOrder current(stored == byGroup.end() ? std::vector<std::string>{} : stored->second);
    result.byGroup[group] = current.moved(key, seat, among).labels;
    return result;
}

} // namespace vidav
