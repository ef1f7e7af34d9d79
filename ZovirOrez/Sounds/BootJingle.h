// The start-up jingles the user chooses from on the Sound page: their order, the text "soundBootChoice"
// stores, the sound file each plays and its label's key.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

enum class BootJingle { classic, sunrise, zidize, vidav, desk };

constexpr std::array<EnumName<BootJingle>, 5> enumNames(BootJingle) {
    return {{{BootJingle::classic, "classic"},
             {BootJingle::sunrise, "sunrise"},
             {BootJingle::zidize, "zidize"},
             {BootJingle::vidav, "vidav"},
             {BootJingle::desk, "desk"}}};
}

namespace BootJingles {

/// Every jingle in the order the picker lists them.
inline constexpr std::array<BootJingle, 5> allCases{BootJingle::classic, BootJingle::sunrise,
                                                    BootJingle::zidize, BootJingle::vidav, BootJingle::desk};
/// The jingle of a fresh installation, and of a stored choice that names none.
inline constexpr BootJingle defaultJingle = BootJingle::sunrise;

/// The base name of the jingle's sound resource ("boot_sunrise"); the classic one is the old start-up cue,
/// "8bit_boot", which is also the name a user's own start-up file is stored under.
std::string_view fileName(BootJingle jingle);
/// "boot_jingle_" followed by the stored name.
std::string l10nKey(BootJingle jingle);
/// The jingle stored as `raw` (exactly), the default when `raw` is absent or names none.
BootJingle resolve(std::optional<std::string_view> raw);

} // namespace BootJingles
} // namespace vidav
