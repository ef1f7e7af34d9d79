// Enumerations stored as text: each enumeration has one table of its stored names, and every conversion goes
// through the generic pair below.
#pragma once

#include <optional>
#include <string_view>

namespace vidav {

/// One row of an enumeration's name table.
template <typename Enum> struct EnumName {
    Enum value;
    std::string_view name;
};

/// An enumeration opts in by declaring, next to itself, the function that returns its one table (found by
/// argument-dependent lookup; the argument only selects the overload):
///
///     enum class SessionRestPhase { pending, dormant };
///     constexpr std::array<EnumName<SessionRestPhase>, 2> enumNames(SessionRestPhase) {
///         return {{{SessionRestPhase::pending, "pending"}, {SessionRestPhase::dormant, "dormant"}}};
///     }
template <typename Enum>
concept NamedEnum = requires(Enum value) {
    {enumNames(value)};
};

/// The stored name of `value`: its row in the enumeration's table (empty for a value outside the table).
template <NamedEnum Enum> constexpr std::string_view rawValue(Enum value) {
    for (const auto& row : enumNames(Enum{}))
        if (row.value == value)
            return row.name;
    return {};
}

/// The case stored as `raw` (exact, case-sensitive), or absent for any other text, so an unknown name in a
/// stored file reads as a decode failure rather than as a wrong case.
template <NamedEnum Enum> [[nodiscard]] constexpr std::optional<Enum> enumFromRaw(std::string_view raw) {
    for (const auto& row : enumNames(Enum{}))
        if (row.name == raw)
            return row.value;
    return std::nullopt;
}

} // namespace vidav
