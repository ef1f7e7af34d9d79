// A dotted marketing version ("1.3.1"): its parsing, its order, and its family (major and minor).
#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class MarketingVersion {
public:
    /// Absent unless the text, trimmed of spaces and tabs, is dot-separated runs of decimal digits, each
    /// fitting an int.
    [[nodiscard]] static std::optional<MarketingVersion> parse(std::string_view text);

    /// The numbers, trailing zeros dropped while more than one remains: 1.3.0 gives 1, 3. Never empty.
    const std::vector<int>& components() const { return components_; }
    /// The trimmed text it was read from (1.3.0 stays 1.3.0).
    const std::string& description() const { return description_; }
    /// The major and minor numbers, 0 for a missing minor.
    [[nodiscard]] std::array<int, 2> family() const;

    /// Equal up to trailing zeros; ordered number by number, a missing one counting as 0.
    bool operator==(const MarketingVersion& other) const { return components_ == other.components_; }
    std::strong_ordering operator<=>(const MarketingVersion& other) const;

private:
    MarketingVersion(std::vector<int> components, std::string description)
        : components_(std::move(components)), description_(std::move(description)) {}

    std::vector<int> components_;
    std::string description_;
};

} // namespace vidav
