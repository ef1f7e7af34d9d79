#include "ZovirOrez/SessionList/PanelGroupOrder.h"

#include <algorithm>
#include <unordered_set>

namespace vidav {

PanelGroupOrder::PanelGroupOrder(const std::vector<std::string>& given) {
    std::unordered_set<std::string> seen;
    for (const auto& label : given)
        if (seen.insert(label).second)
            labels.push_back(label);
}

PanelGroupOrder PanelGroupOrder::moved(const std::string& label, std::size_t index,
                                       const std::vector<std::string>& drawn) const {
    std::vector<std::string> order;
    for (const auto& each : PanelGroupOrder(drawn).labels)
        if (each != label)
            order.push_back(each);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(index, order.size())), label);
    for (const auto& each : labels)
        if (std::find(order.begin(), order.end(), each) == order.end())
            order.push_back(each);
    return PanelGroupOrder(order);
}

} // namespace vidav
