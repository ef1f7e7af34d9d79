// Enumerations stored as text: reading a case back from the text its rawValue gives.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace vidav {

/// The case among `cases` whose rawValue (found next to the enumeration) is `raw`, or absent for any other
/// text, so an unknown name in a stored file reads as a decode failure rather than a wrong case.
template <typename Enum>
constexpr std::optional<Enum> enumFromRaw(std::string_view raw, std::initializer_list<Enum> cases) {
    for (Enum value : cases)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

} // namespace vidav
