#include "ZovirOrez/WhatsNew/MarketingVersion.h"

#include <algorithm>
#include <charconv>

namespace vidav {

std::optional<MarketingVersion> MarketingVersion::parse(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::vector<int> components;
    std::string_view rest = text;
    while (true) {
        const std::size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc{} || end != piece.data() + piece.size())
            return std::nullopt;
        components.push_back(value);
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    while (components.size() > 1 && components.back() == 0)
        components.pop_back();
    return MarketingVersion(std::move(components), std::string(text));
}

std::array<int, 2> MarketingVersion::family() const {
    return {components_[0], components_.size() > 1 ? components_[1] : 0};
}

std::strong_ordering MarketingVersion::operator<=>(const MarketingVersion& other) const {
    const std::size_t length = std::max(components_.size(), other.components_.size());
    for (std::size_t index = 0; index < length; ++index) {
        const int mine = index < components_.size() ? components_[index] : 0;
        const int theirs = index < other.components_.size() ? other.components_[index] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

} // namespace vidav
