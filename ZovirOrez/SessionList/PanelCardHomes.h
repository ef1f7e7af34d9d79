// The group each card was dragged into, by the card's pin key.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vidav {

struct PanelCardHomes {
    /// Card key to the group label the card was dragged into.
    std::map<std::string, std::string> byKey;

    static PanelCardHomes none() { return {}; }

    [[nodiscard]] std::optional<std::string> home(const std::string& key) const {
        const auto found = byKey.find(key);
        return found == byKey.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    [[nodiscard]] PanelCardHomes moving(const std::string& key, const std::string& group) const {
        PanelCardHomes result = *this;
        result.byKey.insert_or_assign(key, group);
        return result;
    }
    [[nodiscard]] PanelCardHomes releasing(const std::string& key) const {
        PanelCardHomes result = *this;
        result.byKey.erase(key);
        return result;
    }

    bool operator==(const PanelCardHomes&) const = default;
};

} // namespace vidav
