// The start-up jingles the user can choose from, by the text stored in "soundBootChoice".
#pragma once

#include <optional>
#include <string_view>

namespace vidav {

enum class BootJingle { classic, sunrise, zidize, vidav, desk };

/// The jingle a stored text names; absent for any other text.
constexpr std::optional<BootJingle> bootJingle(std::string_view rawValue) {
    if (rawValue == "classic")
        return BootJingle::classic;
    if (rawValue == "sunrise")
        return BootJingle::sunrise;
    if (rawValue == "zidize")
        return BootJingle::zidize;
    if (rawValue == "vidav")
        return BootJingle::vidav;
    if (rawValue == "desk")
        return BootJingle::desk;
    return std::nullopt;
}

} // namespace vidav
