// One shortcut's keys: a key code of the other desktop's ANSI layout and its device-independent modifier
// flags, as the settings store them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// The modifier flags a binding stores; only the bits within `deviceIndependentMask` are kept.
namespace ShortcutModifier {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t deviceIndependentMask = 0xFFFF0000;
} // namespace ShortcutModifier

struct ShortcutBinding {
    std::uint16_t keyCode = 0;
    /// Always reduced to `ShortcutModifier::deviceIndependentMask`.
    std::uint64_t modifiers = 0;

    /// Reduces `modifiers` to the device-independent bits.
    static ShortcutBinding make(std::uint16_t keyCode, std::uint64_t modifiers) {
        return {keyCode, modifiers & ShortcutModifier::deviceIndependentMask};
    }

    /// The keys in this desktop's words joined by "+", modifiers in a fixed order: "Ctrl+Alt+I",
    /// "Shift+Super+A", "Alt+Space". Every text that names a binding's keys (the Shortcuts page's key cap,
    /// the buttons' hints) shows this one.
    std::string displayString() const;
    /// The key's name from the key-name table; "?" for a code not in it.
    static std::string keyCodeToString(std::uint16_t keyCode);
    /// The code of the key whose name is `name` ("I", "1", "Space", "F5"), absent for a name not in the
    /// table; letters in either case.
    static std::optional<std::uint16_t> keyCodeNamed(std::string_view name);
    /// The X keysym of the key a code names (letters lower case); absent for a code not in the table.
    static std::optional<std::uint32_t> keysym(std::uint16_t keyCode);

    bool operator==(const ShortcutBinding&) const = default;
};

} // namespace vidav
